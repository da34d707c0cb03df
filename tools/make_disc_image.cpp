// make-disc-image: writes a generated audio-CD image for trying Vinora without a drive and for
// the benchmarks. See usage() for the options.

#include "tools/disc_image_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Goes to stdout when help was asked for and to stderr when --tracks or --out is missing, so the
// caller chooses the stream.
void usage(std::FILE *to)
{
    std::fputs(
        "usage: make-disc-image --tracks LIST --out PATH [options]\n"
        "  --tracks LIST      track bodies, comma-separated; each LEN or NxLEN (N tracks of LEN)\n"
        "                     LEN is sectors (75 a second), M:SS or M:SS:FF\n"
        "  --out PATH         the .cue, .toc or .nrg to write; data files go beside it\n"
        "  --format F         cue (default), toc or nrg\n"
        "  --first N          number of the first track (default 1)\n"
        "  --pregap LIST      INDEX 00 pregaps: one LEN for every track but the first, or a\n"
        "                     list with one LEN per track\n"
        "  --data first|last  make the first (mixed mode) or last (enhanced CD) track data\n"
        "  --data-name NAME   name of the .bin the sheet names (cue and toc; an .nrg is one file)\n"
        "  --file-per-track   cue: one FILE per track\n"
        "  --sheet-encoding E cue: utf-8 (default), utf-16le or utf-16be (with a byte-order\n"
        "                     mark; titles given in UTF-8)\n"
        "  --tones            audio tracks hold a soft tone each, to listen to, instead of the\n"
        "                     pattern that names every place\n"
        "  --pre-emphasis LIST\n"
        "                     flag these tracks (numbers as on the disc, comma-separated, or\n"
        "                     all: every audio track) as mastered with pre-emphasis: cue FLAGS\n"
        "                     PRE, toc PRE_EMPHASIS, nrg control bits; the audio stays as it is\n"
        "  --sine LIST        audio tracks hold a steady sine of these hertz instead: one for\n"
        "                     every audio track, or one per track (0: that track as it would be)\n"
        "  --title TEXT       the disc's title (cue TITLE, toc CD_TEXT; not nrg)\n"
        "  --performer TEXT   the disc's performer\n"
        "  --track-title TEXT, --track-performer TEXT\n"
        "                     the next track's title or performer; repeat in track order\n"
        "  --catalog DIGITS   the disc's CATALOG (cue and toc)\n"
        "  --isrc CODE        the next track's ISRC; repeat in track order\n"
        "  --pregap-form F    stored (default: INDEX 00, toc START), silence (not stored: cue\n"
        "                     PREGAP, toc SILENCE or ZERO and START) or pregap (toc PREGAP)\n"
        "  --wave             toc: the audio in one WAVE file, starts as sample counts\n"
        "  --data-files       toc: each data track a TRACK MODE1 with a DATAFILE of its own\n"
        "  --octal-titles     toc: titles with cdrdao's escapes (\\ooo, \\\", \\\\)\n"
        "examples:\n"
        "  make-disc-image --tracks 180,240,300 --out /tmp/x.cue\n"
        "  make-disc-image --tracks 12x4:00 --pregap 150 --out /tmp/twelve.cue\n"
        "  make-disc-image --tracks 12x27750 --out /tmp/74min.cue     (a 74-minute disc)\n"
        "  make-disc-image --tracks 2x2:00 --title Demo --performer Vinora \\\n"
        "      --track-title One --track-title Two --out /tmp/demo.cue\n"
        "  make-disc-image --tracks 3x0:20 --tones --out /tmp/listen.cue\n"
        "  make-disc-image --tracks 2x0:10 --sine 10000 --pre-emphasis 2 --out /tmp/pre.cue\n"
        "  make-disc-image --tracks 3x0:20,0:30 --pregap 0,0,0,150 --data last --wave \\\n"
        "      --data-files --pregap-form silence --format toc --out /tmp/enhanced.toc\n",
        to);
}

// The pieces of `text` between `separator`s (one piece, maybe empty, where there is none).
std::vector<std::string> splitAt(std::string_view text, char separator)
{
    // Empty pieces are kept, so "1,,2" gives three pieces and a trailing separator adds an empty
    // last one. The parsers below rely on this to refuse such input instead of skipping over it.
    std::vector<std::string> out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t at = text.find(separator, begin);
        // When no separator is left, at is npos and the count is far too large, which substr cuts
        // to the rest of the text.
        out.emplace_back(text.substr(begin, at - begin));
        if (at == std::string_view::npos)
            return out;
        begin = at + 1;
    }
}

// Returns a count of sectors, 75 to the second. A bare number is taken as sectors already: "240"
// is 240, "4:00" is 240 * 75 = 18000, and "1:02:03" is 62 * 75 + 3 = 4653. Zero is accepted, since
// a pregap may be absent; a track body of zero is refused later by layoutOf.
std::int32_t parseLength(std::string_view text)
{
    std::vector<long> parts;
    for (const std::string &part : splitAt(text, ':')) {
        char *end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        // The empty test is needed on its own: strtol leaves end at the terminator of an empty
        // string, which would otherwise look like a complete number. Anything left over after the
        // digits is refused as well.
        if (part.empty() || *end != '\0' || value < 0)
            throw std::invalid_argument("bad length: " + std::string(text));
        parts.push_back(value);
    }
    // Only the first field may grow past its usual range, so "74:00" is fine but "1:75" is not, as
    // seconds must stay below 60 and frames below 75.
    long sectors = 0;
    if (parts.size() == 1)
        sectors = parts[0];
    else if (parts.size() == 2 && parts[1] < 60)
        sectors = (parts[0] * 60 + parts[1]) * 75;
    else if (parts.size() == 3 && parts[1] < 60 && parts[2] < 75)
        sectors = (parts[0] * 60 + parts[1]) * 75 + parts[2];
    else
        throw std::invalid_argument("bad length: " + std::string(text));
    // This bound also makes the narrowing to 32 bits below lossless.
    if (sectors > discimage::kMaxSectors)
        throw std::invalid_argument("length too long: " + std::string(text));
    return static_cast<std::int32_t>(sectors);
}

// Expands each entry in order, so "2x2:00,300" becomes 9000, 9000, 300. The result holds at least
// one element, because an empty text is one empty entry and parseLength throws for it.
std::vector<std::int32_t> parseList(std::string_view text)
{
    std::vector<std::int32_t> out;
    for (const std::string &entry : splitAt(text, ',')) {
        const std::string_view item = entry;
        // Only the first x separates the count. A second one stays in the length, where
        // parseLength refuses it.
        const std::size_t x = item.find('x');
        long repeat = 1;
        std::string_view length = item;
        if (x != std::string_view::npos) {
            const std::string count(item.substr(0, x));
            char *end = nullptr;
            // The limit of 99 holds for a single entry. Several entries can still add up to more
            // tracks than a disc may have, which layoutOf refuses.
            repeat = std::strtol(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || repeat < 1 || repeat > 99)
                throw std::invalid_argument("bad repeat: " + std::string(item));
            length = item.substr(x + 1);
        }
        const std::int32_t sectors = parseLength(length);
        out.insert(out.end(), static_cast<std::size_t>(repeat), sectors);
    }
    return out;
}

// Checks only that each piece is a number. Values such as -5 or nan, which strtod accepts, come
// through and are refused by layoutOf; 0 stands for no sine.
std::vector<double> parseFrequencies(std::string_view text)
{
    std::vector<double> out;
    for (const std::string &item : splitAt(text, ',')) {
        char *end = nullptr;
        const double hertz = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != '\0') // the range: layoutOf()
            throw std::invalid_argument("bad frequency: " + item);
        out.push_back(hertz);
    }
    return out;
}

// Track numbers as the disc numbers them.
std::vector<int> parseTrackNumbers(std::string_view text, int first, int count)
{
    std::vector<int> out;
    for (const std::string &item : splitAt(text, ',')) {
        char *end = nullptr;
        // The bounds are the disc's own numbers: with first 5 and a count of 3, the numbers 5, 6
        // and 7 pass. The caller can therefore subtract first and index the tracks directly.
        const long number = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || number < first || number >= first + count)
            throw std::invalid_argument("no such track: " + item);
        out.push_back(static_cast<int>(number));
    }
    return out;
}

// Works in three stages: read all options, build the spec from them, then write the image and
// print its layout. Returns 0 on success or help and 2 when a required option is missing; bad
// values are thrown for main to report.
int run(int argc, char **argv)
{
    // Per-track values are collected in lists first and matched to tracks only after the loop,
    // because options may come in any order and the number of tracks is not known until --tracks
    // has been read.
    std::vector<std::int32_t> lengths;
    std::vector<std::int32_t> pregaps;
    std::string out;
    std::string data;
    discimage::DiscSpec spec;
    discimage::WriteOptions options;
    std::vector<std::string> trackTitles;
    std::vector<std::string> trackPerformers;
    std::string preemphasis;
    std::vector<double> sines;
    std::vector<std::string> isrcs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Help ends the run at once, whatever follows it, but an error in an argument before
            // it is thrown first.
            usage(stdout);
            return 0;
        }
        if (arg == "--file-per-track") {
            options.filePerTrack = true;
            continue;
        }
        if (arg == "--tones") {
            options.tones = true;
            continue;
        }
        // The nested conditional picks one of three bool fields as an lvalue, so the assignment
        // sets the field itself.
        if (arg == "--wave" || arg == "--data-files" || arg == "--octal-titles") {
            (arg == "--wave"         ? options.wave
             : arg == "--data-files" ? options.dataFiles
                                     : options.octalTitles) = true;
            continue;
        }
        // Every option that takes a value must be listed here and have a branch below. The last
        // branch has no test of its own and stands for --data-name, so an option listed without a
        // branch would end up setting the data file's name.
        static const std::string_view valued[] = {
            "--tracks",       "--out",         "--format",          "--first",
            "--pregap",       "--data",        "--data-name",       "--title",
            "--performer",    "--track-title", "--track-performer", "--sheet-encoding",
            "--pre-emphasis", "--sine",        "--catalog",         "--isrc",
            "--pregap-form"};
        if (std::find(std::begin(valued), std::end(valued), arg) == std::end(valued))
            throw std::invalid_argument("unknown option: " + std::string(arg));
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value after " + std::string(arg));
        // The next argument is taken as it is, even when it begins with dashes: "--title --tones"
        // names the disc "--tones". If an option holding a single value is repeated, the last one
        // counts.
        const std::string_view value = argv[++i];
        if (arg == "--tracks") {
            lengths = parseList(value);
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--format") {
            if (value == "cue")
                options.format = discimage::Format::Cue;
            else if (value == "toc")
                options.format = discimage::Format::Toc;
            else if (value == "nrg")
                options.format = discimage::Format::Nrg;
            else
                throw std::invalid_argument("unknown format: " + std::string(value));
        } else if (arg == "--first") {
            // A plain number comes out of parseLength unchanged. Whether it and the numbers
            // following from it lie in 1..99 is checked by layoutOf.
            spec.firstTrack = static_cast<int>(parseLength(value));
        } else if (arg == "--pregap") {
            pregaps = parseList(value);
        } else if (arg == "--data") {
            data = value;
            if (data != "first" && data != "last")
                throw std::invalid_argument("--data takes first or last");
        } else if (arg == "--title") {
            spec.titles.title = value;
        } else if (arg == "--performer") {
            spec.titles.performer = value;
        } else if (arg == "--track-title") {
            trackTitles.emplace_back(value);
        } else if (arg == "--track-performer") {
            trackPerformers.emplace_back(value);
        } else if (arg == "--sheet-encoding") {
            if (value == "utf-8")
                options.sheetEncoding = discimage::SheetEncoding::Utf8;
            else if (value == "utf-16le")
                options.sheetEncoding = discimage::SheetEncoding::Utf16LittleEndian;
            else if (value == "utf-16be")
                options.sheetEncoding = discimage::SheetEncoding::Utf16BigEndian;
            else
                throw std::invalid_argument("unknown sheet encoding: " + std::string(value));
        } else if (arg == "--pre-emphasis") {
            preemphasis = value;
        } else if (arg == "--sine") {
            sines = parseFrequencies(value);
        } else if (arg == "--catalog") {
            spec.catalog = value;
        } else if (arg == "--isrc") {
            isrcs.emplace_back(value);
        } else if (arg == "--pregap-form") {
            if (value == "stored")
                options.pregaps = discimage::PregapForm::Stored;
            else if (value == "silence")
                options.pregaps = discimage::PregapForm::Silence;
            else if (value == "pregap")
                options.pregaps = discimage::PregapForm::Keyword;
            else
                throw std::invalid_argument("--pregap-form takes stored, silence or pregap");
        } else {
            options.dataName = value;
        }
    }
    // parseList never returns an empty list, so empty lengths mean that --tracks was not given.
    if (lengths.empty() || out.empty()) {
        usage(stderr);
        return 2;
    }
    for (std::size_t t = 0; t < lengths.size(); ++t) {
        discimage::TrackSpec track;
        track.sectors = lengths[t];
        // On a disc with a single track, first and last both select that track.
        track.audio = !(data == "first" && t == 0) && !(data == "last" && t + 1 == lengths.size());
        // The single value is tested first and spares the first track: "--tracks 3x300 --pregap
        // 150" gives pregaps of 0, 150 and 150. A one-track disc therefore gets no pregap from
        // this option. A list must match the number of tracks exactly.
        if (pregaps.size() == 1)
            track.pregap = t == 0 ? 0 : pregaps[0];
        else if (pregaps.size() == lengths.size())
            track.pregap = pregaps[t];
        else if (!pregaps.empty())
            throw std::invalid_argument("--pregap needs one length or one per track");
        // One frequency for all skips the data track, because layoutOf throws for a sine on data.
        // A list is passed on as given, so it needs 0 at a data track's position.
        if (sines.size() == 1)
            track.sineHz = track.audio ? sines[0] : 0;
        else if (sines.size() == lengths.size())
            track.sineHz = sines[t];
        else if (!sines.empty())
            throw std::invalid_argument("--sine needs one frequency or one per track");
        spec.tracks.push_back(track);
    }
    // Must come before the loops, which index spec.tracks by the position in these lists. Shorter
    // lists are fine, and the remaining tracks keep empty titles. An empty value skips a track:
    // giving "" first and then "Two" titles only the second.
    if (trackTitles.size() > lengths.size() || trackPerformers.size() > lengths.size())
        throw std::invalid_argument("more track titles or performers than tracks");
    for (std::size_t t = 0; t < trackTitles.size(); ++t)
        spec.tracks[t].titles.title = trackTitles[t];
    for (std::size_t t = 0; t < trackPerformers.size(); ++t)
        spec.tracks[t].titles.performer = trackPerformers[t];
    if (isrcs.size() > lengths.size())
        throw std::invalid_argument("more ISRCs than tracks");
    for (std::size_t t = 0; t < isrcs.size(); ++t)
        spec.tracks[t].isrc = isrcs[t];
    // Here data tracks are left out silently, while a data track named by number below gets the
    // flag and makes layoutOf throw.
    if (preemphasis == "all") {
        for (discimage::TrackSpec &track : spec.tracks)
            track.preemphasis = track.audio;
    } else if (!preemphasis.empty()) {
        const int count = static_cast<int>(spec.tracks.size());
        // Subtracting the first number turns a disc number into an index: on a disc starting at 5,
        // track 6 is element 1. Naming a track twice changes nothing, as the flag is just set
        // again.
        for (const int number : parseTrackNumbers(preemphasis, spec.firstTrack, count))
            spec.tracks[static_cast<std::size_t>(number - spec.firstTrack)].preemphasis = true;
    }

    // The spec as a whole is checked only in here, so the errors left to layoutOf above appear at
    // this point, before any file is made.
    const discimage::WrittenImage image = discimage::writeDiscImage(spec, options, out);
    std::printf("%s: %zu tracks, lead-out at sector %d\n", image.sheet.c_str(),
                image.layout.tracks.size(), image.layout.leadout);
    // These are the layout's figures, not the lengths given to --tracks: a track's count includes
    // the pregap of the one after it. Bodies of 300 and 400 with a pregap of 150 between them
    // print as 450 and 400 sectors.
    for (const discimage::TrackLayout &t : image.layout.tracks)
        std::printf("  track %2d  %s  start %7d  sectors %7d%s\n", t.number,
                    t.audio ? "audio" : "data ", t.start, t.sectors,
                    t.preemphasis ? "  pre-emphasis" : "");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The single place where errors become output: bad arguments, refused specs and failed writes
    // all arrive as std::exception and end with status 1, which keeps them apart from the 2 for a
    // missing required option.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-disc-image: %s\n", e.what());
        return 1;
    }
}
