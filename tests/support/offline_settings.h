#pragma once
// The settings lines that keep the program a test starts off the network. Every test that runs
// the program (or ProgramWindows::show(), which starts the lookup of names) writes them into its
// settings file, or names the test kit's stand-in web service (web_stand_in.h) instead, and gives
// the program a cache folder of its own (XDG_CACHE_HOME): no test reaches the real service, and
// no name cached by another run shows.

namespace testkit
{

inline constexpr char kNoLookup[] = "[Lookup]\nOnline=0\n";

} // namespace testkit
