#pragma once
// What libcue 2.2 does not tell about a cue sheet, read from its lines.
//
// libcue keeps neither the number a TRACK line gives nor a FILE line's type, and it gets a
// track's file wrong when a FILE line falls inside the track (the pregap in one file, the
// rest in the next). This scan takes exactly those from the text; libcue still parses the
// sheet and gives the times. It also takes the TITLE and PERFORMER lines: libcue has them, but its
// accessor cdtext_get() shares its name with one of libcdio's, and with both libraries in the
// process which of the two a call reaches depends on the order they were loaded in.

#include <string>
#include <string_view>
#include <vector>

namespace cdaudio
{

struct CueScanFile {
    std::string name; // as written, quotes removed
    std::string type; // upper case: BINARY, MOTOROLA, WAVE, ...
};

struct CueScanTrack {
    int number = 0;        // 0 when the line gives none
    int fileAtTrack = -1;  // index into files of the FILE in force at the TRACK line
    int fileAtIndex0 = -1; // ... at its INDEX 00 line, -1 without one
    int fileAtIndex1 = -1; // ... at its INDEX 01 line, -1 without one
    bool pregapLine = false;
    std::string title; // bytes as written, quotes removed
    std::string performer;
};

struct CueScan {
    std::vector<CueScanFile> files;
    std::vector<CueScanTrack> tracks;
    // The first INDEX, PREGAP or POSTGAP time (as written) whose seconds reach 60 or frames 75,
    // which libcue would carry into the next field; empty when there is none.
    std::string badTime;
    std::string title; // the disc's, before the first TRACK line
    std::string performer;
    // The first line (from 1) that starts with a word no cue sheet has, 0 when there is none:
    // a file that is no cue sheet, told before libcue prints its own complaint.
    int strangeLine = 0;
};

CueScan scanCueSheet(std::string_view text);

} // namespace cdaudio
