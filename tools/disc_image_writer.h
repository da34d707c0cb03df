#pragma once
// Writes audio-CD images whose every sample tells where on the disc it lies.
//
// Contract
// - Units: disc places are sectors counted from the start of the first track's area (libcdio's
//   LSN: place 0 is 00:02:00 on a real disc). A sector is 2352 bytes, 588 stereo frames.
// - A disc is laid out from place 0: for each track its pregap (INDEX 00, stored in the image),
//   then its body from INDEX 01. A player reports a track's start at INDEX 01 and its length up
//   to the next track's INDEX 01 (so the next pregap counts to it), the last up to the lead-out.
// - Audio content: the stereo frame at place p, frame f holds v = p * 588 + f as
//   left = v & 0xFFFF and right = 0xA000 | (v >> 16), both 16-bit little-endian as a CD player
//   delivers them. Any 4 bytes a player hands out therefore name their place (decodeFrame), and
//   silence (all zero) never passes for audio. Data sectors hold a raw Mode 1 sector (sync bytes
//   first), which never decodes as audio either. WriteOptions::tones writes tones to listen to
//   instead, TrackSpec::sineHz a steady sine to measure (disc_image_tones.h).
// - TrackSpec::preemphasis flags a track as mastered with pre-emphasis: a cue sheet's FLAGS PRE,
//   a .toc's PRE_EMPHASIS, the control bits of an .nrg's cue points. Only the flag is written;
//   the audio is the same either way.
// - Output is deterministic: the same spec writes the same bytes. Files are written whole or an
//   exception (std::runtime_error) says which one failed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace discimage
{

inline constexpr int kSectorBytes = 2352;
inline constexpr int kFramesPerSector = 588;
// The pattern's 12 high bits of a frame index bound the disc to this many sectors (101 minutes).
inline constexpr std::int32_t kMaxSectors = (1 << 28) / kFramesPerSector;

enum class Format {
    Cue, // cue sheet and raw little-endian .bin files
    Toc, // cdrdao table of contents, relative FILE names, raw big-endian audio as cdrdao keeps it
    Nrg, // Nero image, version 2 (NER5 footer), disc-at-once
};

// The file name ending of a sheet of `format`: ".cue", ".toc" or ".nrg".
const char *sheetExtension(Format format);

// What a cue sheet (TITLE, PERFORMER) or a .toc CD_TEXT block says of the disc or a track. The
// bytes go out as given, so a sheet can be written in UTF-8 or in Latin-1; an empty field is left
// out. A field may hold no double quote, backslash or control character (std::invalid_argument),
// but in a .toc written with WriteOptions::octalTitles, which escapes them.
struct Titles {
    std::string title;
    std::string performer;
    bool empty() const { return title.empty() && performer.empty(); }
};

struct TrackSpec {
    std::int32_t sectors = 0; // body: from INDEX 01 to the next track's pregap, at least 1
    std::int32_t pregap = 0;  // INDEX 00 to INDEX 01, stored in the image
    bool audio = true;        // false: a Mode 1 data track
    Titles titles = {};
    bool preemphasis = false; // audio only (std::invalid_argument on a data track)
    // Above 0: the body holds a sine of this many hertz (disc_image_tones.h: fillSineSector)
    // instead of the pattern or the bell; its pregap is silent. Below the Nyquist frequency.
    double sineHz = 0;
    std::string isrc = {}; // cue ISRC, toc ISRC; twelve characters when given
};

struct DiscSpec {
    std::vector<TrackSpec> tracks;
    int firstTrack = 1;
    Titles titles = {};       // cue and toc; an .nrg carries none (std::invalid_argument)
    std::string catalog = {}; // cue and toc CATALOG; thirteen digits when given
};

// How the pregaps (INDEX 00 to INDEX 01) are written, cue and toc.
enum class PregapForm {
    Stored,  // in the data file, holding the pattern (INDEX 00; toc START)
    Silence, // not stored, silent: cue PREGAP; toc SILENCE (ZERO in a data track) and START
    Keyword, // not stored, silent: cue PREGAP; toc PREGAP
};

enum class SheetEncoding {
    Utf8,              // the titles' bytes as given
    Utf16LittleEndian, // with a byte-order mark; the titles must be UTF-8
    Utf16BigEndian,
};

struct WriteOptions {
    Format format = Format::Cue;
    // Cue only: the text of the sheet. UTF-16 needs titles in UTF-8 (std::invalid_argument).
    SheetEncoding sheetEncoding = SheetEncoding::Utf8;
    // Name of the data file next to the sheet; empty: the sheet's name with .bin. Cue and toc.
    std::string dataName;
    // Cue only: one FILE per track, named <sheet stem>-NN.bin, each holding its pregap and body.
    bool filePerTrack = false;
    // Audio tracks hold a tone each (disc_image_tones.h) instead of the pattern, for a person to
    // listen to; their frames then name no place.
    bool tones = false;
    PregapForm pregaps = PregapForm::Stored;
    // Toc only, as whipper writes a rip: the audio in one WAVE file, <sheet stem>.wav (or
    // dataName), each FILE's start a count of samples. Data tracks then need dataFiles.
    bool wave = false;
    // Toc only: each data track a TRACK MODE1 whose DATAFILE "<sheet stem>_NN.data" holds its
    // 2048-byte sectors, after a ZERO pregap when it has one, as an Enhanced CD's rip has it.
    bool dataFiles = false;
    // Toc only: titles written with cdrdao's escapes, every byte outside printable ASCII as \ooo
    // and a quote or backslash escaped.
    bool octalTitles = false;
};

struct TrackLayout {
    int number = 0;
    std::int32_t index0 = 0;  // first sector of the pregap (== start without one)
    std::int32_t start = 0;   // INDEX 01
    std::int32_t sectors = 0; // as a player reports it (see above)
    bool audio = true;
    bool preemphasis = false;
};

struct DiscLayout {
    std::vector<TrackLayout> tracks;
    std::int32_t leadout = 0;
};

struct WrittenImage {
    std::filesystem::path sheet; // what a player opens
    std::vector<std::filesystem::path> dataFiles;
    DiscLayout layout;
};

// Throws std::invalid_argument for a spec no CD can hold (no track, a body under 1 sector,
// track numbers past 99, more than kMaxSectors).
DiscLayout layoutOf(const DiscSpec &spec);

// Writes the image: `sheet` is the .cue, .toc or .nrg path; data files go beside it.
WrittenImage writeDiscImage(const DiscSpec &spec, const WriteOptions &options,
                            const std::filesystem::path &sheet);

// The 4 bytes a player must deliver for frame `frame` (0..587) of audio sector `lba`.
std::array<std::uint8_t, 4> expectedFrame(std::int32_t lba, int frame);
// One whole audio sector as a player must deliver it.
void fillAudioSector(std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out);
// One raw Mode 1 data sector as the image stores it.
void fillDataSector(std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out);

struct FramePlace {
    std::int32_t lba = 0;
    int frame = 0;
    friend bool operator==(const FramePlace &, const FramePlace &) = default;
};
// The place 4 delivered bytes came from, or nothing when they are not a generated audio frame.
std::optional<FramePlace> decodeFrame(std::span<const std::uint8_t, 4> bytes);

// The places of `spec` that a player hands out as silence because `options` wrote no audio
// there: the pregaps not stored.
std::vector<std::int32_t> unstoredPlaces(const DiscSpec &spec, const WriteOptions &options);

// A spec with audio tracks of the given body lengths and no pregaps.
DiscSpec audioDisc(const std::vector<std::int32_t> &lengths, int firstTrack = 1);

} // namespace discimage
