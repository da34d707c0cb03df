#pragma once
// cdrdao tables of contents (.toc), read into what they describe; no file is opened here.
//
// The grammar read is cdrdao's for audio discs and Enhanced CDs: the disc's type (CD_DA,
// CD_ROM, CD_ROM_XA, CD_I), CATALOG and CD_TEXT; then each TRACK with its mode (AUDIO and the
// data modes, each with its sector size in the files), its flags ([NO] COPY, [NO] PRE_EMPHASIS,
// TWO_CHANNEL_AUDIO, FOUR_CHANNEL_AUDIO), ISRC, CD_TEXT, PREGAP, and its data in order: SILENCE
// and ZERO (zero samples), FILE or AUDIOFILE "name" [SWAP] [#byte offset] start [length], and
// DATAFILE "name" [#byte offset] [length]; then START and INDEX marks. Times are MM:SS:FF or,
// for audio, a count of samples (588 to a sector); a DATAFILE's bare number is bytes.
// Refused, with the line: sub-channel data, FIFO, anything else outside this grammar.

#include "cdaudio/disc/disc_toc_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdaudio
{

// A stretch of a track's data: zero, or a part of one file.
struct TocFilePiece {
    int line = 0;
    std::string file;                   // as written; empty: zero data
    bool swap = false;                  // SWAP: the other byte order than the file's own
    std::uint64_t byteOffset = 0;       // #N, bytes before the track's data in the file
    std::int64_t start = 0;             // where the piece begins after them, in sample frames
    std::optional<std::int64_t> frames; // its length; nothing: to the end of the file
};

struct TocFileTrack {
    int line = 0; // of its TRACK
    bool audio = true;
    int block = 2352; // bytes a sector takes in its files
    bool preemphasis = false;
    std::vector<TocFilePiece> pieces;
    // START: index 1, in frames from the track's beginning; or after this many pieces (START
    // without a time). Neither: the beginning.
    std::optional<std::int64_t> start;
    std::optional<std::size_t> startAfter;
    int startLine = 0;
    std::vector<std::int64_t> indexes; // INDEX marks, frames after START
    TocCdText text;
};

struct TocFile {
    std::vector<TocFileTrack> tracks; // 1 to 99
    TocCdText text;
};

// Throws TocError, with the line.
TocFile parseTocFile(std::string_view text);

} // namespace cdaudio
