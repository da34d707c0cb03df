// cdrdao tables of contents as cdrdao and rippers write them, read by the disc layer's own
// reader: hand-written texts over files of the generator's place pattern, one row per construct
// and per shape real rips have, each checked for its table of contents, its titles and every
// sample it hands out; the texts it still refuses, with the line and the reason; and the
// generator's discs written as a cue sheet and as a .toc, which must read the same.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

using cdaudio::DiscTitles;
using cdaudio::TitleFields;
using cdaudio::Toc;
using disctest::discErrorOf;
using disctest::patternMismatch;
using disctest::readSectors;
using testkit::TempFolder;

namespace
{

constexpr std::int64_t kFrames = discimage::kFramesPerSector;

enum class Form { BigEndian, LittleEndian, Wave, Data };

// A run of the disc's place pattern, from frame `first` on, `frames` long.
struct Run {
    std::int64_t first;
    std::int64_t frames;
};

struct FileSpec {
    const char *name;
    Form form;
    std::vector<Run> runs;  // Data: runs[0].frames is the file's size in bytes
    std::size_t header = 0; // junk bytes before the samples, for a #byte offset to skip
};

void putLe(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void writeSpec(const std::filesystem::path &dir, const FileSpec &spec)
{
    std::string samples;
    for (const Run &run : spec.runs) {
        for (std::int64_t v = run.first; v < run.first + run.frames; ++v) {
            if (spec.form == Form::Data)
                break;
            const auto frame = discimage::expectedFrame(static_cast<std::int32_t>(v / kFrames),
                                                        static_cast<int>(v % kFrames));
            const bool big = spec.form == Form::BigEndian;
            for (const int i : {0, 1, 2, 3})
                samples += static_cast<char>(frame[static_cast<std::size_t>(big ? i ^ 1 : i)]);
        }
    }
    if (spec.form == Form::Data)
        samples.assign(static_cast<std::size_t>(spec.runs[0].frames), 'D');
    std::string bytes(spec.header, 'H');
    if (spec.form == Form::Wave) {
        bytes += "RIFF";
        putLe(bytes, static_cast<std::uint32_t>(36 + samples.size()), 4);
        bytes += "WAVEfmt ";
        for (const auto &[value, size] :
             {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {44100u, 4}, {176400u, 4}, {4u, 2}, {16u, 2}})
            putLe(bytes, value, size);
        bytes += "data";
        putLe(bytes, static_cast<std::uint32_t>(samples.size()), 4);
    }
    testkit::writeFile(dir / spec.name, bytes + samples);
}

std::vector<std::int32_t> places(std::int32_t from, std::int32_t to)
{
    std::vector<std::int32_t> out;
    for (std::int32_t p = from; p < to; ++p)
        out.push_back(p);
    return out;
}

struct TocRow {
    const char *name;
    std::vector<FileSpec> files;
    std::string text;
    Toc toc;
    DiscTitles titles;
    std::vector<std::int32_t> silent; // places that read as zero samples
};

void PrintTo(const TocRow &row, std::ostream *os)
{
    *os << row.name;
}

class HandWrittenToc : public ::testing::TestWithParam<TocRow>
{
};

TEST_P(HandWrittenToc, ReadsItsTocTitlesAndEverySample)
{
    const TocRow &row = GetParam();
    TempFolder dir;
    for (const FileSpec &file : row.files)
        writeSpec(dir.path(), file);
    testkit::writeFile(dir / "disc.toc", row.text);
    const auto disc = cdaudio::openDisc((dir / "disc.toc").string());
    const Toc toc = disc->readToc();
    EXPECT_EQ(toc, row.toc);
    EXPECT_EQ(disc->readTitles(), row.titles);
    const disctest::Read read = readSectors(*disc, 0, toc.leadout);
    EXPECT_EQ(read.result, (cdaudio::ReadResult{toc.leadout, 0}));
    EXPECT_EQ(patternMismatch(read.bytes, 0, toc.leadout, row.silent), "");
}

const TitleFields kNone{};

INSTANTIATE_TEST_SUITE_P(
    Rips, HandWrittenToc,
    ::testing::Values(
        // As whipper writes a rip: one WAVE file, starts as MM:SS:FF and as sample counts, a
        // stored pregap, CD_TEXT at both levels, CATALOG, ISRC and the flags it always writes.
        TocRow{"whipper",
               {{"data.wav", Form::Wave, {{0, 260 * kFrames}}}},
               "CD_DA\n\nCATALOG \"0724349826420\"\n\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }"
               "\n  LANGUAGE 0 {\n    TITLE \"Album\"\n    PERFORMER \"Band\"\n  }\n}\n\n"
               "// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
               "ISRC \"GBAYE0000001\"\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"One\"\n"
               "    PERFORMER \"Band\"\n  }\n}\nFILE \"data.wav\" 0 00:01:25\n\n"
               "// Track 2\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
               "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Two\"\n  }\n}\n"
               "FILE \"data.wav\" 00:01:25 00:01:25\nSTART 00:00:20\n\n"
               "// Track 3\nTRACK AUDIO\nFILE \"data.wav\" 117600 00:00:60\n",
               {{{1, 0, 120, true}, {2, 120, 80, true}, {3, 200, 60, true}}, 260},
               {{"Album", "Band"}, {{"One", "Band"}, {"Two", ""}, kNone}},
               {}},
        // A hidden first track's gap written as silence before track 1's START: the track's
        // pregap, raw big-endian audio after it.
        TocRow{"silence_before_start",
               {{"a.bin", Form::BigEndian, {{33 * kFrames, 90 * kFrames}}}},
               "CD_DA\nTRACK AUDIO\nSILENCE 00:00:33\nFILE \"a.bin\" 0 00:00:50\nSTART 00:00:33\n"
               "TRACK AUDIO\nFILE \"a.bin\" 00:00:50 00:00:40\n",
               {{{1, 33, 50, true}, {2, 83, 40, true}}, 123},
               {},
               places(0, 33)},
        TocRow{"pregap_zero_and_start_without_time",
               {{"a.bin",
                 Form::BigEndian,
                 {{0, 50 * kFrames}, {60 * kFrames, 40 * kFrames}, {105 * kFrames, 30 * kFrames}}}},
               "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 00:00:50\n"
               "TRACK AUDIO\nPREGAP 00:00:10\nFILE \"a.bin\" 00:00:50 00:00:40\n"
               "TRACK AUDIO\nZERO 00:00:05\nSTART\nFILE \"a.bin\" 00:01:15 00:00:30\n",
               {{{1, 0, 60, true}, {2, 60, 45, true}, {3, 105, 30, true}}, 135},
               {},
               [] {
                   auto silent = places(50, 60);
                   for (const std::int32_t p : places(100, 105))
                       silent.push_back(p);
                   return silent;
               }()},
        // An Enhanced CD: the audio, then the data track after its ZERO pregap.
        TocRow{"enhanced_cd",
               {{"audio.bin", Form::BigEndian, {{0, 100 * kFrames}}},
                {"data_03", Form::Data, {{0, 75 * 2048}}}},
               "CD_ROM_XA\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:00:60\n"
               "TRACK AUDIO\nFILE \"audio.bin\" 00:00:60 00:00:40\n"
               "TRACK MODE1\nZERO MODE1 00:02:00\nSTART\n"
               "DATAFILE \"data_03\" 00:01:00 // length in bytes: 153600\n",
               {{{1, 0, 60, true}, {2, 60, 190, true}, {3, 250, 75, false}}, 325},
               {},
               places(100, 325)},
        TocRow{"enhanced_cd_form_mix_without_start",
               {{"audio.bin", Form::BigEndian, {{0, 60 * kFrames}}},
                {"data_02", Form::Data, {{0, 75 * 2336}}}},
               "CD_ROM_XA\nTRACK AUDIO\nFILE \"audio.bin\" 0\n"
               "TRACK MODE2_FORM_MIX\nZERO MODE2_FORM_MIX 00:02:00\nDATAFILE \"data_02\" #0\n",
               {{{1, 0, 60, true}, {2, 60, 225, false}}, 285},
               {},
               places(60, 285)},
        // Mixed mode: a MODE1 data track first, its length from the file, the audio after a
        // PREGAP.
        TocRow{"mixed_mode",
               {{"d.iso", Form::Data, {{0, 75 * 2048}}},
                {"a.cdr", Form::BigEndian, {{225 * kFrames, 40 * kFrames}}}},
               "CD_ROM\nTRACK MODE1\nDATAFILE \"d.iso\"\n"
               "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"a.cdr\" 0\n",
               {{{1, 0, 225, false}, {2, 225, 40, true}}, 265},
               {},
               places(0, 225)},
        // Several files: a byte offset, a FILE to the end of its file, AUDIOFILE, a track of two
        // files joined within a sector, SWAP (a little-endian raw file), and a DATAFILE of raw
        // audio in an audio track, its length in bytes.
        TocRow{"several_files",
               {{"one.bin", Form::BigEndian, {{0, 50 * kFrames}}, 100},
                {"two.wav", Form::Wave, {{50 * kFrames, 1000}}},
                {"three.raw", Form::LittleEndian, {{50 * kFrames + 1000, 40 * kFrames - 1000}}},
                {"four.bin", Form::BigEndian, {{90 * kFrames, 30 * kFrames}}}},
               "CD_DA\nTRACK AUDIO\nFILE \"one.bin\" #100 0\n"
               "TRACK AUDIO\nAUDIOFILE \"two.wav\" 0 1000\nFILE \"three.raw\" SWAP 0\n"
               "TRACK AUDIO\nDATAFILE \"four.bin\" 70560\n",
               {{{1, 0, 50, true}, {2, 50, 40, true}, {3, 90, 30, true}}, 120},
               {},
               {}},
        // Tracks that do not follow each other in their file: the second comes first in it.
        TocRow{"tracks_out_of_file_order",
               {{"a.bin", Form::BigEndian, {{40 * kFrames, 40 * kFrames}, {0, 40 * kFrames}}}},
               "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 00:00:40 00:00:40\n"
               "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:40\n",
               {{{1, 0, 40, true}, {2, 40, 40, true}}, 80},
               {},
               {}},
        // cdrdao's escapes: octal bytes (Latin-1 here, UTF-8 in a track), \" and \\; two
        // languages, the one mapped to English read; its character code from SIZE_INFO.
        TocRow{
            "octal_escapes_and_languages",
            {{"a.bin", Form::BigEndian, {{0, 60 * kFrames}}}},
            "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : DE 1: EN }\n"
            "  LANGUAGE 0 { TITLE \"Deutsch\" }\n"
            "  LANGUAGE 1 {\n    TITLE \"Jos\\351 Gonz\\341lez\"\n"
            "    PERFORMER \"\\\"Q\\\" \\\\ B\"\n    GENRE { 0,  0, 0}\n"
            "    SIZE_INFO { 0, 1, 2, 0, 6, 3, 0, 0, 0, 0, 0, 0,\n 0, 0, 0, 0, 0, 0, 0, 0, 0, 9,"
            " 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}\n  }\n}\n"
            "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"Eins\" } LANGUAGE 1 { TITLE \"One\" } }\n"
            "FILE \"a.bin\" 0 00:00:40\n"
            "TRACK AUDIO\nCD_TEXT { LANGUAGE 1 { TITLE \"Caf\\303\\251\" } }\n"
            "FILE \"a.bin\" 00:00:40 00:00:20\n",
            {{{1, 0, 40, true}, {2, 40, 20, true}}, 60},
            {{"Jos\xC3\xA9 Gonz\xC3\xA1lez", "\"Q\" \\ B"}, {{"One", ""}, {"Caf\xC3\xA9", ""}}},
            {}},
        // Japanese titles in MS-JIS, named by ENCODING_MS_JIS or by SIZE_INFO's code 0x80.
        TocRow{"ms_jis",
               {{"a.bin", Form::BigEndian, {{0, 20 * kFrames}}}},
               "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : JA }\n"
               "  LANGUAGE 0 { ENCODING_MS_JIS TITLE \"\\223\\372\\226\\173\" } }\n"
               "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { PERFORMER \"\\203\\112\" } }\n"
               "FILE \"a.bin\" 0\n",
               {{{1, 0, 20, true}}, 20},
               {{"\xE6\x97\xA5\xE6\x9C\xAC", ""}, {{"", "\xE3\x82\xAB"}}},
               {}},
        TocRow{
            "flags_and_indexes",
            {{"a.bin", Form::BigEndian, {{0, 60 * kFrames}}}},
            "CD_DA // comment\nTRACK AUDIO\nCOPY\nFOUR_CHANNEL_AUDIO\nFILE \"a.bin\" 0 00:00:30\n"
            "INDEX 00:00:10\nINDEX 00:00:20\n"
            "TRACK AUDIO\nPRE_EMPHASIS\nFILE \"a.bin\" 00:00:30 00:00:30\n",
            {{{1, 0, 30, true, false}, {2, 30, 30, true, true}}, 60},
            {},
            {}}),
    disctest::RowName());

struct TocRefusal {
    const char *name;
    std::string text;
    const char *error; // after "cannot be played: "
};

class RefusedToc : public ::testing::TestWithParam<TocRefusal>
{
};

// What the reader cannot play is refused with the .toc's name, the line and the reason.
TEST_P(RefusedToc, NamesTheFileTheLineAndWhy)
{
    TempFolder dir;
    writeSpec(dir.path(), {"a.bin", Form::BigEndian, {{0, 40 * kFrames}}});
    writeSpec(dir.path(), {"a.wav", Form::Wave, {{0, 40 * kFrames}}});
    testkit::writeFile(dir / "bad.toc", GetParam().text);
    const std::string text = discErrorOf([&] { cdaudio::openDisc((dir / "bad.toc").string()); });
    std::string error = GetParam().error;
    for (std::size_t at = error.find('@'); at != std::string::npos; at = error.find('@'))
        error.replace(at, 1, dir.path().string());
    EXPECT_EQ(text, "The table of contents " + (dir / "bad.toc").string() +
                        " cannot be played: " + error + ".");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedToc,
    ::testing::Values(
        TocRefusal{"sub_channel", "CD_DA\nTRACK AUDIO RW_RAW\nFILE \"a.bin\" 0\n",
                   "line 2: track 1 carries sub-channel data, which Vinora cannot read"},
        TocRefusal{"fifo", "CD_DA\nTRACK AUDIO\nFIFO \"/tmp/p\" 00:01:00\n",
                   "line 3: FIFO reads from a pipe, which an image cannot be"},
        TocRefusal{"unknown_word", "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\nLOUDER\n",
                   "line 4: Vinora does not know LOUDER"},
        TocRefusal{"open_string", "CD_DA\n\nTRACK AUDIO\nFILE \"a.bin 0\n",
                   "line 4: a string is not closed"},
        TocRefusal{"missing_file", "CD_DA\nTRACK AUDIO\nFILE \"none.bin\" 0\n",
                   "line 3: it names @/none.bin, which does not exist"},
        TocRefusal{"file_too_short",
                   "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 00:00:30\nTRACK AUDIO\n"
                   "FILE \"a.bin\" 00:00:30 00:00:20\n",
                   "line 5: @/a.bin is shorter than the table of contents says by 10 sectors"},
        TocRefusal{"wave_too_short", "CD_DA\nTRACK AUDIO\nFILE \"a.wav\" 0 23521\n",
                   "line 3: @/a.wav is shorter than the table of contents says by 1 sector"},
        TocRefusal{"start_at_the_end", "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 00:00:20\nSTART\n",
                   "line 4: START lies at or after the end of track 1"},
        TocRefusal{"track_not_whole",
                   "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 1000\nTRACK AUDIO\nFILE \"a.bin\" 1000\n",
                   "line 2: track 1 does not end on a whole sector (588 samples)"},
        TocRefusal{"index_outside",
                   "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 00:00:20\nINDEX 00:00:30\n",
                   "line 2: an INDEX of track 1 lies outside it or before the one ahead of it"},
        TocRefusal{"data_in_wave", "CD_ROM\nTRACK MODE1\nDATAFILE \"a.wav\"\n",
                   "line 3: a data track is in the WAVE file @/a.wav"},
        TocRefusal{"no_mode", "CD_DA\nTRACK MODE3\nFILE \"a.bin\" 0\n",
                   "line 2: a TRACK needs a mode (AUDIO, MODE1, MODE2_FORM_MIX, ...)"},
        TocRefusal{"track_without_data", "CD_DA\nTRACK AUDIO\nTRACK AUDIO\nFILE \"a.bin\" 0\n",
                   "line 2: a TRACK holds no data (no FILE, SILENCE or ZERO)"},
        TocRefusal{"cd_text_unclosed", "CD_DA\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"x\"\n",
                   "line 5: CD_TEXT needs an item's name here"},
        TocRefusal{"not_text", std::string("CD_DA\0\0", 7), "it is not a text file"}),
    disctest::RowName());

// The same disc as a cue sheet and as a .toc in the forms rippers write: one TOC, the same
// titles, the same audio frame for frame (the pregaps silent in both, as neither stores them).
struct TwinRow {
    const char *name;
    discimage::DiscSpec spec;
    discimage::WriteOptions toc;
};

discimage::WriteOptions tocAs(bool wave, discimage::PregapForm pregaps, bool dataFiles)
{
    discimage::WriteOptions options;
    options.format = discimage::Format::Toc;
    options.wave = wave;
    options.pregaps = pregaps;
    options.dataFiles = dataFiles;
    options.octalTitles = wave;
    options.dataName = wave ? "" : "raw.bin"; // the cue sheet's twin.bin stays its own
    return options;
}

discimage::DiscSpec titled(discimage::DiscSpec spec)
{
    spec.titles = {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Mot\xC3\xB6rhead"};
    spec.catalog = "0123456789012";
    spec.tracks[0].titles = {"Na\xC3\xAFve", "Guest"};
    spec.tracks[0].isrc = "USAAA0000001";
    return spec;
}

class CueAndTocTwins : public ::testing::TestWithParam<TwinRow>
{
};

TEST_P(CueAndTocTwins, ReadTheSame)
{
    const TwinRow &row = GetParam();
    TempFolder dir;
    discimage::WriteOptions cue;
    cue.pregaps = discimage::PregapForm::Silence;
    const auto cueImage = discimage::writeDiscImage(row.spec, cue, dir / "twin.cue");
    const auto tocImage = discimage::writeDiscImage(row.spec, row.toc, dir / "twin.toc");
    const auto fromCue = cdaudio::openDisc(cueImage.sheet.string());
    const auto fromToc = cdaudio::openDisc(tocImage.sheet.string());
    const Toc toc = fromToc->readToc();
    EXPECT_EQ(toc, fromCue->readToc());
    EXPECT_EQ(toc.leadout, cueImage.layout.leadout);
    EXPECT_EQ(toc.tracks.front().start, cueImage.layout.tracks.front().start);
    EXPECT_EQ(fromToc->readTitles(), fromCue->readTitles());
    EXPECT_FALSE(fromToc->readTitles().empty());
    const disctest::Read tocRead = readSectors(*fromToc, 0, toc.leadout);
    const disctest::Read cueRead = readSectors(*fromCue, 0, toc.leadout);
    EXPECT_EQ(tocRead.result, cueRead.result);
    EXPECT_TRUE(tocRead.bytes == cueRead.bytes);
    std::vector<std::int32_t> silent = discimage::unstoredPlaces(row.spec, row.toc);
    for (const cdaudio::TocTrack &track : toc.tracks) {
        for (std::int32_t p = track.start; !track.audio && p < track.start + track.sectors; ++p)
            silent.push_back(p);
    }
    EXPECT_EQ(patternMismatch(tocRead.bytes, 0, toc.leadout, silent), "");
}

const discimage::DiscSpec kHiddenTrack = titled({{{60, 33, true}, {40, 10, true}, {50, 0, true}}});
const discimage::DiscSpec kEnhancedCd = titled({{{60, 0, true}, {40, 7, true}, {80, 150, false}}});

INSTANTIATE_TEST_SUITE_P(
    Discs, CueAndTocTwins,
    ::testing::Values(TwinRow{"whipper_hidden_track", kHiddenTrack,
                              tocAs(true, discimage::PregapForm::Silence, false)},
                      TwinRow{"raw_pregap_keyword", kHiddenTrack,
                              tocAs(false, discimage::PregapForm::Keyword, false)},
                      TwinRow{"enhanced_cd_wave_and_datafile", kEnhancedCd,
                              tocAs(true, discimage::PregapForm::Silence, true)},
                      TwinRow{"enhanced_cd_raw", kEnhancedCd,
                              tocAs(false, discimage::PregapForm::Keyword, false)}),
    disctest::RowName());

} // namespace
