#pragma once
// The fonts' configuration, loaded on a thread of its own from the start of the process: reading
// it and scanning the font folders is a third of what the program does before its first frame,
// and needs nothing of Qt. User-interface thread only.

namespace player
{

// Starts the loading; once the environment is set, which fontconfig reads.
void startLoadingFontConfig();

// Waits until the loading has ended; at once when it has, or was never started. Called before
// the first text is measured: Qt would otherwise load the configuration once more, beside the
// thread.
void awaitFontConfig();

} // namespace player
