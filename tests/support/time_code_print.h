#pragma once
// Places and lengths in words, for the tests' logs and failure messages: describe() writes a
// TimeCode as track:minutes:seconds:frames ("3:0:10:0") and an MsfCode as
// minutes:seconds:frames. GoogleTest finds PrintTo() and Qt Test finds toString() beside the
// types, so a failed comparison shows the fields instead of bytes.

#include "cdaudio/disc/disc_units.h"

#include <cstring>
#include <ostream>
#include <string>

namespace cdaudio
{

inline std::string describe(TimeCode code)
{
    const Tmsf t = unpackTimeCode(code);
    return std::to_string(t.track) + ":" + std::to_string(t.minutes) + ":" +
           std::to_string(t.seconds) + ":" + std::to_string(t.frames);
}

inline std::string describe(MsfCode code)
{
    const Msf m = unpackMsfCode(code);
    return std::to_string(m.minutes) + ":" + std::to_string(m.seconds) + ":" +
           std::to_string(m.frames);
}

inline void PrintTo(TimeCode code, std::ostream *os)
{
    *os << "TimeCode " << describe(code);
}

inline void PrintTo(MsfCode code, std::ostream *os)
{
    *os << "MsfCode " << describe(code);
}

// Qt Test frees what toString() returns with delete[].
inline char *toString(const TimeCode &code)
{
    const std::string text = "TimeCode " + describe(code);
    return std::strcpy(new char[text.size() + 1], text.c_str());
}

inline char *toString(const MsfCode &code)
{
    const std::string text = "MsfCode " + describe(code);
    return std::strcpy(new char[text.size() + 1], text.c_str());
}

} // namespace cdaudio
