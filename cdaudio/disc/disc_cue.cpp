/*
 * Turns a cue sheet and the files it names into an ImageSource. The sheet is parsed twice, by
 * scanCueSheet for files, numbers and titles and by libcue for indexes, modes and gaps, and the
 * two results are paired track by track. Tracks then become regions, stretches of one file counted
 * in sectors, and these are strung together with PREGAP and POSTGAP silence into runs on the disc.
 * The table of contents comes from the regions, the extents from the runs. Each step relies on
 * what earlier ones left in CueBuilder's members, and a sheet that does not add up ends in a
 * DiscError.
 */
#include "cdaudio/disc/disc_cue.h"

#include "cdaudio/disc/disc_cue_scan.h"
#include "cdaudio/disc/disc_extents.h"
#include "cdaudio/disc/disc_file.h"
#include "cdaudio/disc/disc_text.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/disc/disc_units.h"
#include "cdaudio/disc/disc_wave.h"

#include <libcue.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>

namespace cdaudio
{

namespace fs = std::filesystem;

namespace
{

constexpr std::size_t kMaxSheetBytes = 1 << 20;
// The largest place a CD's addresses reach (99:59:74).
constexpr std::int64_t kMaxDiscSectors = 100LL * 60 * kSectorsPerSecond;

struct CueDeleter {
    void operator()(Cd *cd) const { cd_delete(cd); }
};
using CuePtr = std::unique_ptr<Cd, CueDeleter>;

// libcue's parser keeps its state in globals.
std::mutex &libcueMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Bytes one sector of a track takes up in its file. Cooked data modes store less than a full
// sector, so tracks sharing a file can have different sizes; audio and raw modes fall through to
// the full size.
int blockSize(TrackMode mode)
{
    switch (mode) {
    case MODE_MODE1:
    case MODE_MODE2_FORM1:
        return 2048;
    case MODE_MODE2:
        return 2336;
    case MODE_MODE2_FORM2:
        return 2324;
    case MODE_MODE2_FORM_MIX:
        return 2332;
    case MODE_AUDIO:
    case MODE_MODE1_RAW:
    case MODE_MODE2_RAW:
        break;
    }
    return kBytesPerSector;
}

// An opened file of the sheet. For a WAVE file, offset and bytes describe the sample data only;
// for others they are 0 and the whole size.
struct DataFile {
    fs::path path;
    FilePtr file;
    std::uint64_t size = 0;   // of the whole file
    std::uint64_t offset = 0; // of the first sector (a WAVE file's header comes first)
    std::uint64_t bytes = 0;  // of sectors from there on
    bool swap = false;        // big-endian samples
    bool wave = false;
};

// A run of disc places that come from one stretch of one file, or are silence.
struct Run {
    std::int32_t discStart = 0;
    std::int32_t sectors = 0;
    int file = -1;            // -1: silence
    std::uint64_t offset = 0; // of discStart's sector in the file
    bool audio = false;
};

// One track as the sheet describes it. Its positions count sectors within a file, not on the disc,
// and its file members are indexes into m_files.
struct TrackInfo {
    int number = 0;
    bool audio = true;
    bool preemphasis = false; // FLAGS PRE
    int block = kBytesPerSector;
    int beginFile = 0; // where the track's content starts: INDEX 00, else INDEX 01
    long beginPos = 0; // in sectors from the file's first
    int index1File = 0;
    long index1Pos = 0;
    // Silence the sheet asks for with PREGAP or POSTGAP, in sectors; it takes up disc places but
    // no bytes of a file.
    long pregapSilence = 0;
    long postgapSilence = 0;
};

// A stretch of one file holding one track's content.
struct Region {
    int file = 0;
    long pos = 0;
    long sectors = 0;
    // Index into m_tracks, not the track's number.
    int track = 0;
    // In bytes from the start of the file, a WAVE header included.
    std::uint64_t offset = 0;
    // Stays 0 until placeRegions() sets it.
    std::int32_t discStart = 0;
};

// Good for one build() only: the steps append to the members, and finish() moves the files and
// titles out of them.
class CueBuilder
{
public:
    explicit CueBuilder(const fs::path &cue) : m_cue(cue), m_name(cue.string()) {}

    std::unique_ptr<ImageSource> build()
    {
        const std::string file = readSmallFile(m_cue, kMaxSheetBytes, "The cue sheet");
        // The size before any conversion to UTF-8, since it is kept to be watched against the file
        // on disk.
        m_sheetSize = file.size();
        // libcue and the scan read UTF-8 (or Latin-1); a sheet saved as UTF-16 is made UTF-8.
        const std::optional<std::string> utf8 = textFileAsUtf8(file);
        if (!utf8)
            fail("its UTF-16 text ends in the middle of a character");
        const std::string &text = *utf8;
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            fail("it is empty");
        // libcue gets the text as a C string and would stop at the first zero byte, silently
        // losing the rest of the sheet.
        if (text.find('\0') != std::string::npos)
            fail("it is not a text file");
        const CueScan scan = scanCueSheet(text);
        if (scan.strangeLine > 0)
            fail("it is not a cue sheet at line " + std::to_string(scan.strangeLine));
        // What libcue would only call a syntax error, on stderr, at a line it miscounts.
        if (scan.tracks.empty())
            fail("it lists no tracks");
        for (const CueScanTrack &track : scan.tracks) {
            if (track.fileAtIndex1 < 0)
                fail(trackName(track.number) + " has no INDEX 01 after a FILE");
        }
        CuePtr cd;
        {
            // Held for the parse alone; the inner scope ends before the tracks are read.
            const std::lock_guard lock(libcueMutex());
            cd.reset(cue_parse_string(text.c_str()));
        }
        if (!cd)
            fail("it is not a valid cue sheet (every track needs a FILE and an INDEX 01)");
        if (!scan.badTime.empty())
            fail("its time " + scan.badTime +
                 " is not a place on a CD (60 seconds to a minute, 75 frames to a second)");
        const int count = cd_get_ntrack(cd.get());
        if (count < 1)
            fail("it lists no tracks");
        if (count > 99)
            fail("it lists more than 99 tracks");
        // The tracks of both parsers are paired by position below, so differing counts would give
        // a track another one's files or number.
        if (static_cast<std::size_t>(count) != scan.tracks.size())
            fail("its TRACK lines cannot be told apart");
        m_scanFiles = scan.files;
        // A file is opened when a track first uses it, so a FILE line without tracks is not opened
        // at all.
        m_fileSlot.assign(scan.files.size(), -1);
        for (int t = 0; t < count; ++t)
            m_tracks.push_back(
                trackInfo(cd_get_track(cd.get(), t + 1), scan.tracks[static_cast<std::size_t>(t)]));
        readTitles(scan);
        layOut();
        return finish();
    }

private:
    [[noreturn]] void fail(const std::string &why) const
    {
        throw DiscError("The cue sheet " + m_name + " cannot be played: " + why + ".");
    }

    // Adds an entry per track even when its texts are empty, which keeps titles and tracks in
    // step. When nothing at all is titled, the entries are dropped again.
    void readTitles(const CueScan &scan)
    {
        m_titles.disc = {textAsUtf8(scan.title), textAsUtf8(scan.performer)};
        for (const CueScanTrack &track : scan.tracks)
            m_titles.tracks.push_back({textAsUtf8(track.title), textAsUtf8(track.performer)});
        if (m_titles.empty())
            m_titles = {};
    }

    std::string trackName(int number) const { return "track " + std::to_string(number); }

    // Returns the index in m_files of a FILE entry, opening the file on the first call and giving
    // the remembered slot on later ones. Indexes therefore follow the order of first use, which
    // layOut() and placeRegions() take as the order on the disc.
    int useFile(int scanFile)
    {
        int &slot = m_fileSlot[static_cast<std::size_t>(scanFile)];
        if (slot >= 0)
            return slot;
        const CueScanFile &entry = m_scanFiles[static_cast<std::size_t>(scanFile)];
        DataFile file;
        file.path = resolveDataFile(m_cue.parent_path(), entry.name);
        const bool known =
            entry.type == "BINARY" || entry.type == "MOTOROLA" || entry.type == "WAVE";
        const auto unknownType = [&] {
            fail("it names " + entry.name + " as " + (entry.type.empty() ? "?" : entry.type) +
                 ", and only BINARY, MOTOROLA and WAVE files can be played");
        };
        std::error_code error;
        // With an unknown type and no regular file there, the type is reported rather than the
        // missing file. If the file exists, it still gets the chance to prove itself a WAVE file
        // below.
        if (!known && !fs::is_regular_file(file.path, error))
            unknownType();
        if (!fs::exists(file.path, error))
            fail("it names " + file.path.string() + ", which does not exist");
        file.file = openForReading(file.path, "The file");
        file.size = fileSize(file.file.get());
        file.bytes = file.size;
        // Rippers often write BINARY for a .wav: the file's own header decides.
        const bool isWave = entry.type == "WAVE" || isRiffWave(file.file.get());
        if (!known && !isWave)
            unknownType();
        // The header wins here too: a file listed as MOTOROLA that turns out to be a WAVE file is
        // not swapped.
        file.swap = entry.type == "MOTOROLA" && !isWave;
        if (isWave) {
            const WaveData wave = readWaveHeader(file.file.get(), file.path.string());
            file.offset = wave.offset;
            file.bytes = wave.bytes;
            file.wave = true;
        }
        m_files.push_back(std::move(file));
        slot = static_cast<int>(m_files.size()) - 1;
        return slot;
    }

    // Joins what libcue and the scan say about one track and opens the files it needs. A negative
    // index from libcue means that the sheet gives none.
    TrackInfo trackInfo(Track *track, const CueScanTrack &scan)
    {
        TrackInfo info;
        info.number = scan.number;
        const std::string name = trackName(scan.number);
        const long index0 = track_get_index(track, 0);
        const long index1 = track_get_index(track, 1);
        if (scan.fileAtIndex1 < 0 || index1 < 0)
            fail(name + " has no INDEX 01 after a FILE");
        // INDEX 00 counts only if both parsers found it; without it the content begins at INDEX
        // 01.
        const bool hasIndex0 = scan.fileAtIndex0 >= 0 && index0 >= 0;
        if (scan.pregapLine && hasIndex0)
            fail(name + " has both a PREGAP and an INDEX 00");
        const TrackMode mode = track_get_mode(track);
        info.audio = mode == MODE_AUDIO;
        info.preemphasis = info.audio && track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0;
        info.block = blockSize(mode);
        info.index1File = useFile(scan.fileAtIndex1);
        info.index1Pos = index1;
        info.beginFile = hasIndex0 ? useFile(scan.fileAtIndex0) : info.index1File;
        info.beginPos = hasIndex0 ? index0 : index1;
        // Equal places pass: they make a pregap of no length.
        if (hasIndex0 && info.beginFile == info.index1File && index0 > index1)
            fail(name + " has its INDEX 00 after its INDEX 01");
        if (info.beginFile != info.index1File && info.index1File < info.beginFile)
            fail(name + " goes back to an earlier file");
        const long pregap = track_get_zero_pre(track);
        // Silence is added only if the file does not hold the pregap itself; a negative or missing
        // PREGAP becomes 0.
        info.pregapSilence = !hasIndex0 && pregap > 0 ? pregap : 0;
        info.postgapSilence = std::max(0L, track_get_zero_post(track));
        if (!info.audio && m_files[static_cast<std::size_t>(info.index1File)].wave)
            fail(name + " is a data track in a WAVE file");
        return info;
    }

    // Cuts every file into regions, one per track it holds, and places them on the disc.
    void layOut()
    {
        // For each file, the places where a track's content begins, as pairs of sector and index
        // into m_tracks.
        std::vector<std::vector<std::pair<long, int>>> marks(m_files.size());
        for (std::size_t t = 0; t < m_tracks.size(); ++t) {
            const TrackInfo &track = m_tracks[t];
            auto &begin = marks[static_cast<std::size_t>(track.beginFile)];
            // Equal places fail too, so marks in a file strictly rise and each stretch between two
            // of them has at least one sector.
            if (!begin.empty() && track.beginPos <= begin.back().first)
                fail(trackName(track.number) + " starts before the track ahead of it");
            begin.emplace_back(track.beginPos, static_cast<int>(t));
            // A track whose pregap ends one file goes on at the start of the next.
            if (track.index1File != track.beginFile) {
                // With INDEX 00 at 18000 in file 0 and INDEX 01 at 0 in file 1, track index 2 gets
                // the marks (18000, 2) and (0, 2), and so a region in either file.
                auto &rest = marks[static_cast<std::size_t>(track.index1File)];
                if (!rest.empty())
                    fail(trackName(track.number) + " starts in the middle of a file");
                rest.emplace_back(0, static_cast<int>(t));
            }
        }
        for (std::size_t f = 0; f < m_files.size(); ++f) {
            // Never empty, because a file is opened only for a track that then leaves a mark in
            // it. If the first mark is track index 4 at sector 150, sectors 0 to 149 go to track
            // index 3; the disc's first track keeps such a lead for itself.
            auto &fileMarks = marks[f];
            // What comes before a file's first track belongs to the track ahead of it.
            if (fileMarks.front().first > 0)
                fileMarks.insert(fileMarks.begin(), {0, std::max(0, fileMarks.front().second - 1)});
            cutFile(static_cast<int>(f), fileMarks);
        }
        placeRegions();
    }

    // Turns the marks of one file into regions, the first of which must start at 0. The byte
    // position is summed up rather than computed from pos, as block sizes can change on the way:
    // after 1000 sectors of 2048 bytes, the next track starts at byte 2048000 even if its own
    // sectors have 2352.
    void cutFile(int f, const std::vector<std::pair<long, int>> &marks)
    {
        const DataFile &file = m_files[static_cast<std::size_t>(f)];
        std::uint64_t byte = 0;
        for (std::size_t j = 0; j < marks.size(); ++j) {
            const auto [pos, track] = marks[j];
            const auto block =
                static_cast<std::uint64_t>(m_tracks[static_cast<std::size_t>(track)].block);
            long sectors = 0;
            if (j + 1 < marks.size()) {
                sectors = marks[j + 1].first - pos;
                const std::uint64_t needed = byte + static_cast<std::uint64_t>(sectors) * block;
                if (needed > file.bytes)
                    tooShort(file, needed, block);
            } else {
                // The last track takes whatever is left, without a trailing part of a sector:
                // 23620 bytes at 2352 make 10 sectors. The cap one above the limit keeps the
                // number within a long and still trips the length check below.
                const std::uint64_t left = file.bytes > byte ? file.bytes - byte : 0;
                sectors =
                    static_cast<long>(std::min<std::uint64_t>(left / block, kMaxDiscSectors + 1));
                if (sectors <= 0)
                    tooShort(file, byte + block, block);
            }
            if (sectors > kMaxDiscSectors)
                fail("it is longer than a CD can be");
            m_regions.push_back({f, pos, sectors, track, file.offset + byte, 0});
            byte += static_cast<std::uint64_t>(sectors) * block;
        }
    }

    // The file ends before the `needed` bytes the sheet's places need.
    [[noreturn]] void tooShort(const DataFile &file, std::uint64_t needed,
                               std::uint64_t block) const
    {
        // Rounds up to whole sectors: 23520 bytes needed and 20000 present at 2352 a sector leave
        // 3520 missing, reported as 2. The inner min keeps the unsigned subtraction from wrapping.
        const std::uint64_t missing = (needed - std::min(needed, file.bytes) + block - 1) / block;
        fail(file.path.string() + " is shorter than the sheet says by " + std::to_string(missing) +
             (missing == 1 ? " sector" : " sectors"));
    }

    // Walks the regions in file order and gives each its place on the disc. A lone track with a
    // PREGAP of 150 and 1000 sectors in its file becomes silence at 0 to 149 and a file run at 150
    // to 1149, with the lead-out at 1150.
    void placeRegions()
    {
        std::int64_t place = 0;
        int previous = -1;
        const auto silence = [&](long sectors) {
            if (sectors > 0)
                m_runs.push_back({static_cast<std::int32_t>(place),
                                  static_cast<std::int32_t>(sectors), -1, 0, false});
            place += sectors;
        };
        for (Region &region : m_regions) {
            // A track index may repeat, when a track goes on in the next file, but must not fall.
            if (region.track < previous)
                fail("its files are not in the order of its tracks");
            // Gaps belong between tracks, so a track continued from one file to the next gets no
            // silence in the middle. The old track's postgap comes before the new one's pregap.
            if (region.track != previous) {
                if (previous >= 0)
                    silence(m_tracks[static_cast<std::size_t>(previous)].postgapSilence);
                silence(m_tracks[static_cast<std::size_t>(region.track)].pregapSilence);
                previous = region.track;
            }
            // Checked in 64 bits before the place is narrowed to 32.
            if (place + region.sectors > kMaxDiscSectors)
                fail("it is longer than a CD can be");
            region.discStart = static_cast<std::int32_t>(place);
            m_runs.push_back({region.discStart, static_cast<std::int32_t>(region.sectors),
                              region.file, region.offset,
                              m_tracks[static_cast<std::size_t>(region.track)].audio});
            place += region.sectors;
        }
        // The loop adds a postgap only when another track follows, so the last one is added here,
        // ahead of the lead-out.
        silence(m_tracks.back().postgapSilence);
        if (place > kMaxDiscSectors)
            fail("it is longer than a CD can be");
        m_leadout = static_cast<std::int32_t>(place);
    }

    // Converts INDEX 01 from a place in its file to one on the disc through the region that holds
    // it: with a region at pos 0 placed at 150, INDEX 01 at 32 lands on 182. Needs the places set
    // by placeRegions().
    std::int32_t placeOfIndex1(const TrackInfo &track) const
    {
        for (const Region &region : m_regions) {
            if (region.file == track.index1File && region.pos <= track.index1Pos &&
                track.index1Pos < region.pos + region.sectors)
                return region.discStart + static_cast<std::int32_t>(track.index1Pos - region.pos);
        }
        fail(trackName(track.number) + " starts at or after the end of its file");
    }

    std::unique_ptr<ImageSource> finish()
    {
        Toc toc;
        toc.leadout = m_leadout;
        for (const TrackInfo &track : m_tracks)
            toc.tracks.push_back(
                {track.number, placeOfIndex1(track), 0, track.audio, track.preemphasis});
        // Lengths were entered as 0 above and are filled in once the starts and the lead-out are
        // known.
        fillTrackLengths(toc);
        checkToc(toc, m_name);
        std::vector<WatchedFile> watched{{m_cue, m_sheetSize}};
        for (const DataFile &file : m_files)
            watched.push_back({file.path, file.size});
        std::vector<ImageFile> files;
        // Keeps the order of m_files, because the runs refer to files by index.
        for (DataFile &file : m_files)
            files.push_back({std::move(file.file), file.swap});
        std::vector<Extent> extents;
        // Converts sectors to sample frames, 588 to a sector, so disc place 150 becomes 88200; the
        // widening comes before the multiplication. Data tracks get file -1 like silence, so their
        // bytes are not played as sound.
        for (const Run &run : m_runs)
            extents.push_back({std::int64_t{run.discStart} * kSampleFramesPerSector,
                               std::int64_t{run.sectors} * kSampleFramesPerSector,
                               run.audio ? run.file : -1, run.offset});
        return makeExtentSource(std::move(toc), std::move(m_titles), std::move(files),
                                std::move(extents), std::move(watched));
    }

    fs::path m_cue;
    std::string m_name;
    std::uint64_t m_sheetSize = 0;
    std::vector<CueScanFile> m_scanFiles;
    std::vector<int> m_fileSlot; // scan file -> m_files, -1 until a track uses it
    std::vector<DataFile> m_files;
    std::vector<TrackInfo> m_tracks;
    std::vector<Region> m_regions;
    std::vector<Run> m_runs;
    std::int32_t m_leadout = 0;
    DiscTitles m_titles;
};

} // namespace

// The builder lives only for this call; the source it returns takes over the opened files.
std::unique_ptr<ImageSource> openCueSheet(const fs::path &cue)
{
    return CueBuilder(cue).build();
}

} // namespace cdaudio
