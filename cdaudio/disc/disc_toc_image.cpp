/*
 * Builds a playable image source from a table of contents and the data files it names. The parsed
 * tracks are laid end to end on one line of sample frames, each piece becoming an extent that
 * points into an opened file or, with slot -1, at none. The running place carries from one track
 * to the next, so tracks must be laid in order. Only then are the lead-out, the track lengths and
 * the final check possible, after which all that was collected moves into the source. Errors
 * raised here are DiscErrors naming the table and, where one is to blame, its line.
 */
#include "cdaudio/disc/disc_toc_image.h"

#include "cdaudio/disc/disc_extents.h"
#include "cdaudio/disc/disc_file.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/disc/disc_toc_file.h"
#include "cdaudio/disc/disc_units.h"
#include "cdaudio/disc/disc_wave.h"

#include <map>

namespace cdaudio
{

namespace fs = std::filesystem;

namespace
{

constexpr std::size_t kMaxTocBytes = 1 << 20;
// The largest place a CD's addresses reach (99:59:74), in sample frames.
constexpr std::int64_t kMaxDiscFrames = 100LL * 60 * kSectorsPerSecond * kSampleFramesPerSector;
constexpr std::int64_t kFramesPerSector = kSampleFramesPerSector;

// One file as the text uses it, opened once for each byte order asked of it.
struct OpenedFile {
    fs::path path;
    std::uint64_t size = 0;
    std::uint64_t dataStart = 0; // a WAVE file's samples begin after its header
    // One past the last byte of samples; the file's size unless a WAVE header says otherwise.
    std::uint64_t dataEnd = 0;
    bool wave = false;
    std::map<bool, int> slots; // swap -> index into the source's files
};

// Good for one build(), which moves the collected lists out.
class TocBuilder
{
public:
    explicit TocBuilder(const fs::path &toc) : m_path(toc), m_name(toc.string()) {}

    std::unique_ptr<ImageSource> build()
    {
        const std::string text = readSmallFile(m_path, kMaxTocBytes, "The table of contents");
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            fail("it is empty");
        if (text.find('\0') != std::string::npos)
            fail("it is not a text file");
        TocFile file;
        try {
            file = parseTocFile(text);
        } catch (const TocError &e) {
            // The parser knows the line but not the file, so its error is thrown again with the
            // table's name.
            failAt(e.line, e.what());
        }
        std::vector<TocCdText> trackTexts;
        for (std::size_t t = 0; t < file.tracks.size(); ++t) {
            place(file.tracks[t], static_cast<int>(t) + 1, t + 1 == file.tracks.size());
            trackTexts.push_back(file.tracks[t].text);
        }
        // The division loses nothing: place() leaves the running place on a whole sector. The
        // lead-out must be set before fillTrackLengths(), which takes the last track's length from
        // it.
        m_layout.leadout = static_cast<std::int32_t>(m_place / kFramesPerSector);
        fillTrackLengths(m_layout);
        checkToc(m_layout, m_name);
        // The table itself is watched along with its data files, each with the size seen while
        // building.
        std::vector<WatchedFile> watched{{m_path, text.size()}};
        for (const OpenedFile &opened : m_opened)
            watched.push_back({opened.path, opened.size});
        return makeExtentSource(std::move(m_layout), tocTitles(file.text, trackTexts),
                                std::move(m_files), std::move(m_extents), std::move(watched));
    }

private:
    [[noreturn]] void fail(const std::string &why) const
    {
        throw DiscError("The table of contents " + m_name + " cannot be played: " + why + ".");
    }
    [[noreturn]] void failAt(int line, const std::string &why) const
    {
        fail("line " + std::to_string(line) + ": " + why);
    }

    // Files are told apart by resolved path, so one shared by many tracks has its header read
    // once. The reference points into m_opened and may dangle after the next call that adds a
    // file.
    OpenedFile &opened(const TocFilePiece &piece, bool audio)
    {
        const fs::path path = resolveDataFile(m_path.parent_path(), piece.file);
        for (OpenedFile &known : m_opened) {
            if (known.path == path)
                return known;
        }
        // With an error code exists() does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code error;
        if (!fs::exists(path, error))
            failAt(piece.line, "it names " + path.string() + ", which does not exist");
        OpenedFile file;
        file.path = path;
        // This handle serves only for the size and the header; slotOf() opens the one the source
        // reads from.
        FilePtr handle = open(piece.line, path);
        file.size = fileSize(handle.get());
        file.dataEnd = file.size;
        if (isRiffWave(handle.get())) {
            if (!audio)
                failAt(piece.line, "a data track is in the WAVE file " + path.string());
            try {
                const WaveData wave = readWaveHeader(handle.get(), path.string());
                file.dataStart = wave.offset;
                file.dataEnd = wave.offset + wave.bytes;
            } catch (const DiscError &e) {
                failAt(piece.line, withoutStop(e.what()));
            }
            file.wave = true;
        }
        m_opened.push_back(std::move(file));
        return m_opened.back();
    }

    // fail() ends its sentence with a full stop, so the one in a nested message is taken off
    // first.
    static std::string withoutStop(std::string text)
    {
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    FilePtr open(int line, const fs::path &path) const
    {
        try {
            return openForReading(path, "The file");
        } catch (const DiscError &e) {
            failAt(line, withoutStop(e.what()));
        }
    }

    // A file used in both byte orders gets two entries, each with its own handle. Indexes stay
    // valid because m_files only grows while building.
    int slotOf(OpenedFile &file, bool swap, int line)
    {
        const auto known = file.slots.find(swap);
        if (known != file.slots.end())
            return known->second;
        m_files.push_back({open(line, file.path), swap});
        const int slot = static_cast<int>(m_files.size()) - 1;
        file.slots[swap] = slot;
        return slot;
    }

    // The piece's length in frames, its file's stretch checked; adds its extent.
    std::int64_t lay(const TocFilePiece &piece, const TocFileTrack &track, std::int64_t at)
    {
        // The length can be read unchecked: the parser gives one to every piece without a file.
        if (piece.file.empty()) {
            m_extents.push_back({at, *piece.frames, -1, 0});
            return *piece.frames;
        }
        OpenedFile &file = opened(piece, track.audio);
        // Audio takes 4 bytes a frame; a data sector its mode's block.
        const auto bytesOf = [&](std::int64_t frames) -> std::uint64_t {
            if (track.audio)
                return static_cast<std::uint64_t>(frames) * kBytesPerFrame;
            return static_cast<std::uint64_t>(frames / kFramesPerSector) *
                   static_cast<std::uint64_t>(track.block);
        };
        // With samples starting at byte 44, no # offset and a start of 588 frames, this is 44 +
        // 588 * 4 = 2396.
        const std::uint64_t begin = file.dataStart + piece.byteOffset + bytesOf(piece.start);
        // A start past the end must give 0, as the unsigned subtraction would wrap to a huge size.
        const std::uint64_t available = file.dataEnd > begin ? file.dataEnd - begin : 0;
        std::int64_t frames = 0;
        if (piece.frames) {
            frames = *piece.frames;
            if (bytesOf(frames) > available) {
                const std::uint64_t sector = track.audio ? kBytesPerSector : track.block;
                // Rounded up to whole sectors: 3000 missing bytes of audio are reported as 2.
                const std::uint64_t missing = (bytesOf(frames) - available + sector - 1) / sector;
                failAt(piece.line,
                       file.path.string() + " is shorter than the table of contents says by " +
                           std::to_string(missing) + (missing == 1 ? " sector" : " sectors"));
            }
        } else if (track.audio) {
            // Bytes at the end that do not fill a frame are left out, as is a partial sector of a
            // data track below.
            frames = static_cast<std::int64_t>(available / kBytesPerFrame);
        } else {
            frames = static_cast<std::int64_t>(available / track.block) * kFramesPerSector;
        }
        if (frames <= 0)
            failAt(piece.line, "its data starts at or after the end of " + file.path.string());
        // Limiting each piece before it is added keeps the sums in place() far from overflow.
        if (frames > kMaxDiscFrames)
            failAt(piece.line, "it is longer than a CD can be");
        // WAVE samples are little-endian while cdrdao takes raw files as big-endian, so SWAP means
        // opposite things for the two.
        const bool swap = file.wave ? piece.swap : !piece.swap;
        const int slot = track.audio ? slotOf(file, swap, piece.line) : -1;
        m_extents.push_back({at, frames, slot, begin});
        return frames;
    }

    void place(const TocFileTrack &track, int number, bool last)
    {
        const std::int64_t begin = m_place;
        std::int64_t length = 0;
        std::int64_t startAfter = 0;
        for (std::size_t p = 0; p < track.pieces.size(); ++p) {
            // A START after p pieces falls where piece p begins, which is the length summed before
            // that piece is laid.
            if (track.startAfter && *track.startAfter == p)
                startAfter = length;
            length += lay(track.pieces[p], track, begin + length);
            if (begin + length > kMaxDiscFrames)
                failAt(track.pieces[p].line, "it is longer than a CD can be");
        }
        // A START behind the last piece is not met in the loop. It gets the full length and is
        // therefore refused by the checks below.
        if (track.startAfter && *track.startAfter == track.pieces.size())
            startAfter = length;
        const std::int64_t start = track.start ? *track.start : startAfter;
        // Only the last track may end inside a sector, since another one after it would begin off
        // a sector boundary. It is filled with silence: 1000 frames get 588 - 412 = 176 more,
        // making 1176.
        if (length % kFramesPerSector != 0) {
            if (!last)
                failAt(track.line, "track " + std::to_string(number) +
                                       " does not end on a whole sector (588 samples)");
            const std::int64_t pad = kFramesPerSector - length % kFramesPerSector;
            m_extents.push_back({begin + length, pad, -1, 0});
            length += pad;
        }
        if (start % kFramesPerSector != 0)
            failAt(track.startLine, "START does not fall on a whole sector (588 samples)");
        if (start >= length)
            failAt(track.startLine,
                   "START lies at or after the end of track " + std::to_string(number));
        // Indexes count from START and must rise strictly; beginning at 0 also refuses an INDEX at
        // START itself.
        std::int64_t previous = 0;
        for (const std::int64_t index : track.indexes) {
            if (index <= previous || start + index >= length)
                failAt(track.line, "an INDEX of track " + std::to_string(number) +
                                       " lies outside it or before the one ahead of it");
            previous = index;
        }
        // The track is entered at its START, not where its data begins: data from sector 1000 with
        // a start of 88200 frames gives 1150. The 0 is the length, filled in once all starts are
        // known.
        m_layout.tracks.push_back({number,
                                   static_cast<std::int32_t>((begin + start) / kFramesPerSector), 0,
                                   track.audio, track.audio && track.preemphasis});
        m_place = begin + length;
    }

    fs::path m_path;
    std::string m_name;
    Toc m_layout;
    std::int64_t m_place = 0; // frames laid so far
    std::vector<OpenedFile> m_opened;
    // Extents refer to these by index, so the order must not change.
    std::vector<ImageFile> m_files;
    std::vector<Extent> m_extents;
};

} // namespace

std::unique_ptr<ImageSource> openTocImage(const fs::path &toc)
{
    return TocBuilder(toc).build();
}

} // namespace cdaudio
