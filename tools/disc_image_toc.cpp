#include "tools/disc_image_toc.h"

#include "tools/disc_image_sink.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace discimage
{

namespace fs = std::filesystem;

namespace
{

constexpr int kWaveHeaderBytes = 44;

void putLe(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The header of a WAVE file holding `sectors` of CD audio.
std::string waveHeader(std::int64_t sectors)
{
    const auto data = static_cast<std::uint32_t>(sectors * kSectorBytes);
    std::string out = "RIFF";
    putLe(out, 36 + data, 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2);         // PCM
    putLe(out, 2, 2);         // stereo
    putLe(out, 44100, 4);     // samples a second
    putLe(out, 44100 * 4, 4); // bytes a second
    putLe(out, 4, 2);         // bytes a frame
    putLe(out, 16, 2);        // bits a sample
    out += "data";
    putLe(out, data, 4);
    return out;
}

// A CD_TEXT string: as given, or with every byte outside printable ASCII as \ooo and a quote or
// backslash escaped, as cdrdao writes them.
std::string tocString(const std::string &text, bool octal)
{
    if (!octal)
        return quoted(text);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03o", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A CD_TEXT block in language 0; the disc's block also maps language 0 to English.
std::string cdText(const Titles &titles, bool disc, bool octal)
{
    std::string out = "CD_TEXT {\n";
    if (disc)
        out += "  LANGUAGE_MAP { 0 : EN }\n";
    out += "  LANGUAGE 0 {\n";
    if (!titles.title.empty())
        out += "    TITLE " + tocString(titles.title, octal) + "\n";
    if (!titles.performer.empty())
        out += "    PERFORMER " + tocString(titles.performer, octal) + "\n";
    out += "  }\n}\n";
    return out;
}

// The pregap's lines before the track's data, and after it (a START that follows the data).
struct PregapLines {
    std::string before;
    std::string after;
};

PregapLines pregapLines(const TrackSpec &track, PregapForm form)
{
    if (track.pregap == 0)
        return {};
    switch (form) {
    case PregapForm::Stored:
        return {"", "START " + msfText(track.pregap) + "\n"};
    case PregapForm::Silence:
        // START without a time: index 1 at the length written so far, the silence's end.
        return {std::string(track.audio ? "SILENCE " : "ZERO MODE1 ") + msfText(track.pregap) +
                    "\nSTART\n",
                ""};
    case PregapForm::Keyword:
        break;
    }
    return {"PREGAP " + msfText(track.pregap) + "\n", ""};
}

} // namespace

void writeToc(const DiscSpec &spec, const WriteOptions &options, const fs::path &sheet,
              WrittenImage &image)
{
    if (spec.firstTrack != 1)
        throw std::invalid_argument("a cdrdao table of contents always starts at track 1");
    const bool anyData = std::any_of(spec.tracks.begin(), spec.tracks.end(),
                                     [](const TrackSpec &t) { return !t.audio; });
    if (options.wave && anyData && !options.dataFiles)
        throw std::invalid_argument("a WAVE file holds no data track: give data files too");
    const bool stored = options.pregaps == PregapForm::Stored;
    // The audio (and raw data) file; with data files, it holds no data track.
    const fs::path data = dataPath(sheet, options, options.wave ? ".wav" : ".bin");
    image.dataFiles.push_back(data);
    SectorSink sink(data);
    if (options.wave) {
        std::int64_t audio = 0;
        for (const TrackSpec &track : spec.tracks)
            audio += track.audio ? (stored ? track.pregap : 0) + track.sectors : 0;
        const std::string header = waveHeader(audio);
        sink.writeBytes(reinterpret_cast<const std::uint8_t *>(header.data()), header.size());
    }
    std::string toc = anyData ? "CD_ROM\n" : "CD_DA\n";
    if (!spec.catalog.empty())
        toc += "CATALOG \"" + spec.catalog + "\"\n";
    if (anyTitles(spec))
        toc += "\n" + cdText(spec.titles, true, options.octalTitles);
    std::int32_t filePlace = 0; // sectors in the audio file so far
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const TrackSpec &track = spec.tracks[i];
        const TrackLayout &place = image.layout.tracks[i];
        const bool ownFile = !track.audio && options.dataFiles;
        toc += "\nTRACK ";
        toc += track.audio ? "AUDIO\n" : ownFile ? "MODE1\n" : "MODE1_RAW\n";
        if (track.preemphasis)
            toc += "PRE_EMPHASIS\n";
        if (!track.isrc.empty())
            toc += "ISRC \"" + track.isrc + "\"\n";
        if (!track.titles.empty())
            toc += cdText(track.titles, false, options.octalTitles);
        const PregapLines pregap = pregapLines(track, options.pregaps);
        toc += pregap.before;
        const std::int32_t length = (stored ? track.pregap : 0) + track.sectors;
        const std::int32_t from = stored ? place.index0 : place.start;
        if (ownFile) {
            const fs::path own = sheet.parent_path() / (sheet.stem().string() + "_" +
                                                        trackNumberText(place.number) + ".data");
            image.dataFiles.push_back(own);
            SectorSink sectors(own);
            sectors.write(from, length, SectorForm::DataUser);
            sectors.close();
            toc += "DATAFILE \"" + own.filename().string() + "\" " + msfText(length) + "\n";
        } else {
            const std::string start =
                options.wave ? std::to_string(std::int64_t{filePlace} * kFramesPerSector)
                             : msfText(filePlace);
            toc +=
                "FILE \"" + data.filename().string() + "\" " + start + " " + msfText(length) + "\n";
            sink.write(from, length,
                       !track.audio   ? SectorForm::Data
                       : options.wave ? SectorForm::Audio
                                      : SectorForm::AudioBigEndian,
                       toneOf(options, i, place, track));
            filePlace += length;
        }
        toc += pregap.after;
    }
    sink.close();
    writeText(sheet, toc);
}

} // namespace discimage
