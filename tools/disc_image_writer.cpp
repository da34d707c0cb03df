/*
 * Turns a disc description into an image on disk: a cue sheet with raw .bin files, or a single
 * .nrg, while a .toc is handed on to writeToc. writeDiscImage runs the steps in a fixed order:
 * layoutOf checks the spec and assigns disc places, checkTitles checks the text, and then the
 * writer for the chosen format runs. The writers read the places from image.layout and add the
 * files they make to the same WrittenImage. The sample pattern lives here too, with
 * fillAudioSector and fillDataSector building sectors and decodeFrame reading a frame back to its
 * place.
 */
#include "tools/disc_image_writer.h"

#include "tools/disc_image_nrg.h"
#include "tools/disc_image_sink.h"
#include "tools/disc_image_toc.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace discimage
{

namespace fs = std::filesystem;

namespace
{

// `utf8` as UTF-16 in the given byte order, a byte-order mark first.
std::string utf16Of(const std::string &utf8, bool bigEndian)
{
    std::string out;
    // Appends one 16-bit unit, so code points above 0xFFFF must be split before they get here.
    const auto unit = [&](char32_t value) {
        const auto high = static_cast<char>(value >> 8);
        const auto low = static_cast<char>(value & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    unit(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        // The lead byte gives the length of the sequence. A stray continuation byte (0x80 to 0xBF)
        // or a lead of 0xF5 and up gets length 0, which the check below rejects together with a
        // sequence cut off by the end of the text.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC0 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0 || i + length > utf8.size())
            throw std::invalid_argument("a UTF-16 sheet needs its titles in UTF-8");
        // The mask keeps only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0u) != 0x80u)
                throw std::invalid_argument("a UTF-16 sheet needs its titles in UTF-8");
            code = code << 6 | (next & 0x3Fu);
        }
        i += length;
        // Above 0xFFFF a character takes a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, whose upper bits give 0xD83D and whose lower ten give 0xDE00.
        if (code >= 0x10000) {
            unit(0xD800 | (code - 0x10000) >> 10);
            unit(0xDC00 | ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

// Both formats read a string to the next double quote, and cdrdao's own writer escapes a
// backslash, so neither may stand in a field unless it is `escaped` (a .toc's octal titles). A
// sheet written in UTF-16 takes `utf8` fields.
void checkField(const std::string &text, bool utf8, bool escaped)
{
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 or Latin-1 titles, do not turn
        // negative and count as control characters. With escapes only a zero byte is refused.
        const auto byte = static_cast<unsigned char>(c);
        if (escaped ? byte == 0 : (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F))
            throw std::invalid_argument("a title may hold no quote, backslash or control "
                                        "character: " +
                                        text);
    }
    if (utf8)
        utf16Of(text, false); // throws for bytes that are not UTF-8
}

// Before any file is made.
void checkTitles(const DiscSpec &spec, const WriteOptions &options)
{
    const bool utf8 = options.format == Format::Cue && options.sheetEncoding != SheetEncoding::Utf8;
    const bool escaped = options.format == Format::Toc && options.octalTitles;
    checkField(spec.titles.title, utf8, escaped);
    checkField(spec.titles.performer, utf8, escaped);
    for (const TrackSpec &track : spec.tracks) {
        checkField(track.titles.title, utf8, escaped);
        checkField(track.titles.performer, utf8, escaped);
    }
    if (options.format != Format::Toc && (options.wave || options.dataFiles || options.octalTitles))
        throw std::invalid_argument("WAVE files, data files and octal titles are a .toc's");
}

// Yields an empty string when both fields are empty, so callers can append the result without a
// check. The indent is what sets a track's lines apart from the disc's.
std::string cueTitles(const Titles &titles, const char *indent)
{
    std::string out;
    if (!titles.title.empty())
        out += indent + std::string("TITLE ") + quoted(titles.title) + "\n";
    if (!titles.performer.empty())
        out += indent + std::string("PERFORMER ") + quoted(titles.performer) + "\n";
    return out;
}

// Builds the sheet as text in memory while the sectors go out track by track, and writes the sheet
// last. Needs image.layout filled in by layoutOf, which also guarantees at least one track and so
// a sink to close at the end.
void writeCue(const DiscSpec &spec, const WriteOptions &options, const fs::path &sheet,
              WrittenImage &image)
{
    std::string cue;
    if (!spec.catalog.empty())
        cue += "CATALOG " + spec.catalog + "\n";
    cue += cueTitles(spec.titles, "");
    const DiscLayout &layout = image.layout;
    std::unique_ptr<SectorSink> sink;
    if (!options.filePerTrack) {
        const fs::path data = dataPath(sheet, options);
        image.dataFiles.push_back(data);
        sink = std::make_unique<SectorSink>(data);
        cue += "FILE \"" + data.filename().string() + "\" BINARY\n";
    }
    const bool stored = options.pregaps == PregapForm::Stored;
    // Index times in a cue sheet count from the start of the current FILE, not of the disc. The
    // two drift apart once a pregap is left out or each track has its own file, so this is kept
    // separately from the layout's places.
    std::int32_t filePlace = 0; // sectors written to the current file
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec &track = spec.tracks[i];
        const TrackLayout &place = layout.tracks[i];
        if (options.filePerTrack) {
            filePlace = 0;
            const fs::path data = sheet.parent_path() / (sheet.stem().string() + "-" +
                                                         trackNumberText(place.number) + ".bin");
            image.dataFiles.push_back(data);
            // There is no sink yet at the first track when each track has its own file.
            if (sink)
                sink->close();
            sink = std::make_unique<SectorSink>(data);
            cue += "FILE \"" + data.filename().string() + "\" BINARY\n";
        }
        cue += "  TRACK " + trackNumberText(place.number) +
               (track.audio ? " AUDIO\n" : " MODE1/2352\n");
        if (track.preemphasis)
            cue += "    FLAGS PRE\n";
        if (!track.isrc.empty())
            cue += "    ISRC " + track.isrc + "\n";
        cue += cueTitles(track.titles, "    ");
        if (track.pregap > 0 && stored)
            cue += "    INDEX 00 " + msfText(filePlace) + "\n";
        else if (track.pregap > 0)
            cue += "    PREGAP " + msfText(track.pregap) + "\n";
        // With a stored pregap of 150 and a body of 400 after 300 sectors in the same file,
        // written is 550, INDEX 00 is 300 and INDEX 01 is 300 + 550 - 400 = 450. If the pregap is
        // not stored, written is 400 and INDEX 01 is 300.
        const std::int32_t written = (stored ? track.pregap : 0) + track.sectors;
        cue += "    INDEX 01 " + msfText(filePlace + written - track.sectors) + "\n";
        // The place passed is the one on the disc, not in the file, so the pattern still names the
        // right place after a pregap that was left out.
        sink->write(stored ? place.index0 : place.start, written,
                    track.audio ? SectorForm::Audio : SectorForm::Data,
                    toneOf(options, i, place, track));
        filePlace += written;
    }
    sink->close();
    switch (options.sheetEncoding) {
    case SheetEncoding::Utf8:
        break;
    case SheetEncoding::Utf16LittleEndian:
    case SheetEncoding::Utf16BigEndian:
        // The whole sheet is converted at once, after it is complete, so the byte-order mark
        // stands only at its start.
        cue = utf16Of(cue, options.sheetEncoding == SheetEncoding::Utf16BigEndian);
        break;
    }
    writeText(sheet, cue);
}

// Puts everything into the sheet's own file: silence, the tracks, then a trailer describing them.
// The two refusals come before the sink is made, and image.dataFiles stays empty.
void writeNrg(const DiscSpec &spec, const WriteOptions &options, const fs::path &sheet,
              WrittenImage &image)
{
    if (anyTitles(spec))
        throw std::invalid_argument("this generator writes no titles into an .nrg image");
    if (options.pregaps != PregapForm::Stored)
        throw std::invalid_argument("an .nrg image stores its pregaps");
    SectorSink sink(sheet);
    // A disc-at-once image holds the first track's two-second pregap (places -150..-1).
    sink.writeSilence(150);
    std::vector<NrgTrack> tracks;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec &track = spec.tracks[i];
        const TrackLayout &place = image.layout.tracks[i];
        NrgTrack nrg;
        nrg.number = place.number;
        nrg.audio = track.audio;
        nrg.preemphasis = track.preemphasis;
        // The first track's index 0 is the start of the image, -150.
        nrg.index0Lba = i == 0 ? -150 : place.index0;
        nrg.index1Lba = place.start;
        // Offsets are bytes from the start of the file. The first track's index 0 covers the
        // leading silence, so with no pregap of its own its index 1 lies at 150 * 2352 = 352800.
        // Both must be taken before the track is written, as written() moves on with it.
        nrg.index0Offset = i == 0 ? 0 : sink.written();
        nrg.index1Offset = sink.written() + static_cast<std::uint64_t>(track.pregap) * kSectorBytes;
        sink.write(place.index0, track.pregap + track.sectors,
                   track.audio ? SectorForm::Audio : SectorForm::Data,
                   toneOf(options, i, place, track));
        nrg.endOffset = sink.written();
        tracks.push_back(nrg);
    }
    // The trailer is built before it is appended, so the written() handed over is the byte place
    // where it will begin.
    const std::vector<std::uint8_t> trailer =
        nrgTrailer(tracks, image.layout.leadout, sink.written());
    sink.writeBytes(trailer.data(), trailer.size());
    sink.close();
}

// Packs two decimal digits into one byte, tens in the high half: 59 becomes 0x59.
std::uint8_t bcd(int value)
{
    return static_cast<std::uint8_t>(value / 10 << 4 | value % 10);
}

} // namespace

bool anyTitles(const DiscSpec &spec)
{
    return !spec.titles.empty() ||
           std::any_of(spec.tracks.begin(), spec.tracks.end(),
                       [](const TrackSpec &t) { return !t.titles.empty(); });
}

// Adds the quotes and escapes nothing, so the text must already have passed checkField or been
// escaped.
std::string quoted(const std::string &text)
{
    return '"' + text + '"';
}

std::vector<std::int32_t> unstoredPlaces(const DiscSpec &spec, const WriteOptions &options)
{
    std::vector<std::int32_t> places;
    if (options.pregaps == PregapForm::Stored)
        return places;
    // Lays the disc out anew from the spec, so an invalid spec throws here too. With bodies of 300
    // and 400 and a pregap of 150 before the second, the result is 300 to 449.
    const DiscLayout layout = layoutOf(spec);
    for (const TrackLayout &track : layout.tracks) {
        for (std::int32_t p = track.index0; p < track.start; ++p)
            places.push_back(p);
    }
    return places;
}

const char *sheetExtension(Format format)
{
    switch (format) {
    case Format::Cue:
        return ".cue";
    case Format::Toc:
        return ".toc";
    case Format::Nrg:
        break;
    }
    return ".nrg";
}

DiscLayout layoutOf(const DiscSpec &spec)
{
    if (spec.tracks.empty())
        throw std::invalid_argument("a disc needs at least one track");
    if (spec.firstTrack < 1 || spec.firstTrack + static_cast<int>(spec.tracks.size()) - 1 > 99)
        throw std::invalid_argument("track numbers must lie in 1..99");
    DiscLayout layout;
    // 64 bits wide, so that adding a large pregap and body cannot overflow before the limit is
    // checked. The limit is checked after each track, which keeps the place at which the next one
    // starts small enough for 32 bits.
    std::int64_t place = 0;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec &track = spec.tracks[i];
        if (track.sectors < 1 || track.pregap < 0)
            throw std::invalid_argument("a track needs a body of at least one sector");
        if (track.preemphasis && !track.audio)
            throw std::invalid_argument("only an audio track can be flagged with pre-emphasis");
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(track.sineHz >= 0 && track.sineHz < 22050) || (track.sineHz > 0 && !track.audio))
            throw std::invalid_argument("a sine needs an audio track and a frequency below 22050 "
                                        "Hz");
        TrackLayout out;
        out.number = spec.firstTrack + static_cast<int>(i);
        out.index0 = static_cast<std::int32_t>(place);
        out.start = static_cast<std::int32_t>(place + track.pregap);
        out.audio = track.audio;
        out.preemphasis = track.preemphasis;
        place += static_cast<std::int64_t>(track.pregap) + track.sectors;
        if (place > kMaxSectors)
            throw std::invalid_argument("the disc is longer than the sample pattern can number");
        layout.tracks.push_back(out);
    }
    layout.leadout = static_cast<std::int32_t>(place);
    // A second pass, because a track's reported length needs the start of the track after it.
    // Bodies of 100 and 200 with a pregap of 150 before the second start at 0 and 250 and end at
    // 450, so the lengths are 250 and 200.
    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
        const std::int32_t end =
            i + 1 < layout.tracks.size() ? layout.tracks[i + 1].start : layout.leadout;
        layout.tracks[i].sectors = end - layout.tracks[i].start;
    }
    return layout;
}

WrittenImage writeDiscImage(const DiscSpec &spec, const WriteOptions &options,
                            const fs::path &sheet)
{
    WrittenImage image;
    image.sheet = sheet;
    // Both checks throw before a writer opens its first file, so a bad spec or title leaves
    // nothing on disk.
    image.layout = layoutOf(spec);
    checkTitles(spec, options);
    switch (options.format) {
    case Format::Cue:
        writeCue(spec, options, sheet, image);
        break;
    case Format::Toc:
        writeToc(spec, options, sheet, image);
        break;
    case Format::Nrg:
        writeNrg(spec, options, sheet, image);
        break;
    }
    return image;
}

std::array<std::uint8_t, 4> expectedFrame(std::int32_t lba, int frame)
{
    // Place 200, frame 10 gives v = 117610, or 0x1CB6A: left is 0xCB6A, right is 0xA001, and the
    // bytes are 6A CB 01 A0.
    const auto v =
        static_cast<std::uint32_t>(lba) * kFramesPerSector + static_cast<std::uint32_t>(frame);
    const std::uint32_t left = v & 0xFFFFu;
    const std::uint32_t right = 0xA000u | (v >> 16 & 0x0FFFu);
    return {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(left >> 8),
            static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(right >> 8)};
}

void fillAudioSector(std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out)
{
    for (int f = 0; f < kFramesPerSector; ++f) {
        const auto bytes = expectedFrame(lba, f);
        std::copy(bytes.begin(), bytes.end(), out.begin() + f * 4);
    }
}

void fillDataSector(std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    // The sync field is a zero byte, ten of 0xFF and another zero. The 288 bytes after the user
    // data also stay zero from the fill above.
    std::fill(out.begin() + 1, out.begin() + 11, std::uint8_t{0xFF});
    const std::int32_t msf = lba + 150; // the header names the absolute address
    out[12] = bcd(msf / (60 * 75));
    out[13] = bcd(msf / 75 % 60);
    out[14] = bcd(msf % 75);
    out[15] = 1; // Mode 1
    // The letters run from D to J and shift by one from each sector to the next, so neighbouring
    // sectors differ.
    for (int i = 0; i < 2048; ++i)
        out[static_cast<std::size_t>(16 + i)] = static_cast<std::uint8_t>('D' + (lba + i) % 7);
}

std::optional<FramePlace> decodeFrame(std::span<const std::uint8_t, 4> bytes)
{
    const std::uint32_t left = bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
    const std::uint32_t right = bytes[2] | static_cast<std::uint32_t>(bytes[3]) << 8;
    // The top four bits mark a generated frame. Silence has 0 there, the letters of a data sector
    // have 4, and its sync bytes have 0 or 15.
    if ((right & 0xF000u) != 0xA000u)
        return std::nullopt;
    const std::uint32_t v = (right & 0x0FFFu) << 16 | left;
    return FramePlace{static_cast<std::int32_t>(v / kFramesPerSector),
                      static_cast<int>(v % kFramesPerSector)};
}

DiscSpec audioDisc(const std::vector<std::int32_t> &lengths, int firstTrack)
{
    DiscSpec spec;
    spec.firstTrack = firstTrack;
    for (const std::int32_t length : lengths)
        spec.tracks.push_back({length, 0, true});
    return spec;
}

} // namespace discimage
