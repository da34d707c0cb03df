/*
 * Turns the chunk chain at the end of an image into tracks and a lead-out. readNrgLayout loads the
 * file's tail; a Parser finds the footer there, follows its offset to the first chunk and walks on
 * to the end tag. Cue points supply the layout and the track table only confirms it, so the cue
 * points must come first. Positions are file offsets, translated into the tail when read. A failed
 * check throws DiscError, so no partial layout is returned.
 */
#include "cdaudio/disc/disc_nrg.h"

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_file.h"

#include <cstring>

namespace cdaudio
{

namespace
{

// libcdio asserts that the chain and footer fit in this many bytes at the end of the file.
constexpr std::uint64_t kMaxChain = 4096;
constexpr std::uint64_t kFooter = 12; // "NER5" and a 64-bit offset
constexpr std::size_t kDaoxHeader = 22;
constexpr std::size_t kDaoxTrack = 42;

class Parser
{
public:
    Parser(const std::vector<std::uint8_t> &tail, std::uint64_t fileSize, const std::string &name)
        : m_tail(tail), m_size(fileSize), m_name(name)
    {
    }

    NrgLayout run()
    {
        // The tail must hold the whole footer, and a tail larger than the file would make base()
        // wrap around.
        if (m_size < kFooter || m_tail.size() < kFooter || m_tail.size() > m_size)
            fail("it is too short");
        const std::uint64_t footer = m_size - kFooter;
        if (!tagAt(footer, "NER5")) {
            if (m_size >= 8 && tagAt(m_size - 8, "NERO"))
                fail("it comes from a Nero version before 5.5, which is not supported");
            fail("it has no Nero footer");
        }
        const std::uint64_t chain = u64(footer + 4);
        // Testing against the footer first keeps m_size - chain from wrapping. With a file of
        // 10000 bytes and a tail of 4096, offsets 5904 to 9987 pass.
        if (chain >= footer || m_size - chain > kMaxChain || chain < base())
            fail("its chunk chain is damaged or too long");
        m_chain = chain;
        walk(chain, footer);
        if (m_layout.tracks.empty() || !m_daoxSeen)
            fail("it is not a disc-at-once image");
        return m_layout;
    }

private:
    [[noreturn]] void fail(const std::string &why) const
    {
        throw DiscError("The Nero image " + m_name + " cannot be played: " + why + ".");
    }

    std::uint64_t base() const { return m_size - m_tail.size(); }
    // Does no range check: the offset must be at or past base() and the bytes read must end inside
    // the tail.
    const std::uint8_t *at(std::uint64_t offset) const
    {
        return m_tail.data() + static_cast<std::size_t>(offset - base());
    }
    bool tagAt(std::uint64_t offset, const char *tag) const
    {
        return offset >= base() && std::memcmp(at(offset), tag, 4) == 0;
    }
    std::uint32_t u32(std::uint64_t offset) const
    {
        const std::uint8_t *p = at(offset);
        // Big-endian. The bytes are widened before the shift because a top byte of 0x80 or more
        // would reach the sign bit of an int.
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    }
    std::uint16_t u16(std::uint64_t offset) const
    {
        const std::uint8_t *p = at(offset);
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    std::uint64_t u64(std::uint64_t offset) const
    {
        return static_cast<std::uint64_t>(u32(offset)) << 32 | u32(offset + 4);
    }

    // 0x42 gives 42; a nibble above 9, as in 0x1A, gives -1.
    static int fromBcd(std::uint8_t v)
    {
        if ((v & 0x0F) > 9 || (v >> 4) > 9)
            return -1;
        return (v >> 4) * 10 + (v & 0x0F);
    }

    // Steps over chunks of a four-byte tag, a 32-bit length and a body. Known kinds other than
    // CUEX and DAOX are skipped unread.
    void walk(std::uint64_t offset, std::uint64_t end)
    {
        static const char *const known[] = {"CUEX", "DAOX", "SINF", "MTYP", "CDTX",
                                            "DINF", "TOCT", "RELO", "AFNM"};
        while (offset + 8 <= end) {
            const std::uint64_t length = u32(offset + 4);
            const std::uint64_t body = offset + 8;
            // The loop condition keeps body at or below end, so this subtraction cannot wrap.
            if (length > end - body)
                fail("a chunk runs past the end of the file");
            if (tagAt(offset, "END!"))
                return;
            if (tagAt(offset, "CUEX")) {
                cuePoints(body, length);
            } else if (tagAt(offset, "DAOX")) {
                trackTable(body, length);
            } else if (tagAt(offset, "ETN2") || tagAt(offset, "ETNF")) {
                fail("it is a track-at-once image, which is not supported");
            } else {
                bool isKnown = false;
                for (const char *tag : known)
                    isKnown = isKnown || tagAt(offset, tag);
                if (!isKnown)
                    fail("it holds a chunk of an unknown kind");
            }
            offset = body + length;
        }
        fail("its chunk chain has no end");
    }

    void cuePoints(std::uint64_t body, std::uint64_t length)
    {
        if (!m_layout.tracks.empty())
            fail("it holds more than one session, which is not supported");
        // Entries take 8 bytes, and the least is three: lead-in, one track point, lead-out.
        if (length % 8 != 0 || length < 24)
            fail("its cue points are damaged");
        const std::uint64_t count = length / 8;
        bool leadout = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = body + i * 8;
            const std::uint8_t control = at(entry)[0];
            const std::uint8_t track = at(entry)[1];
            const int index = fromBcd(at(entry)[2]);
            // Signed, since a place may lie before sector 0: 0xFFFFFF6A is -150.
            const auto place = static_cast<std::int32_t>(u32(entry + 4));
            if (i == 0) {
                if (track != 0)
                    fail("its cue points do not start at the lead-in");
                continue;
            }
            if (leadout)
                fail("its cue points go on past the lead-out");
            // Tested before the BCD conversion, which would reject 0xAA.
            if (track == 0xAA) {
                m_layout.leadout = place;
                leadout = true;
                continue;
            }
            const int number = fromBcd(track);
            if (number < 1 || index < 0)
                fail("its cue points are damaged");
            // A new number opens a track; more points of the same number only adjust it. The first
            // track may have any number from 1 to 99.
            if (m_layout.tracks.empty() || m_layout.tracks.back().number != number) {
                if (!m_layout.tracks.empty() && number != m_layout.tracks.back().number + 1)
                    fail("its track numbers do not follow each other");
                // The control nibble is the byte's high half: 4 data, 1 pre-emphasis.
                const bool audio = (control & 0x40) == 0;
                // Both indexes start at the track's first point, so they stay equal in a track
                // without an index 0. Points at -150 (index 0) and 0 (index 1) set both to -150,
                // then move index1 to 0. Higher indexes change nothing.
                m_layout.tracks.push_back(
                    {number, audio, audio && (control & 0x10) != 0, place, place});
            }
            NrgCuePoint &point = m_layout.tracks.back();
            if (index == 0)
                point.index0 = place;
            else if (index == 1)
                point.index1 = place;
        }
        if (!leadout)
            fail("its cue points have no lead-out");
    }

    void trackTable(std::uint64_t body, std::uint64_t length)
    {
        // Three tracks, for example, take 22 + 3 * 42 = 148 bytes.
        if (length < kDaoxHeader || (length - kDaoxHeader) % kDaoxTrack != 0)
            fail("its track table is damaged");
        const std::uint64_t count = (length - kDaoxHeader) / kDaoxTrack;
        if (count != m_layout.tracks.size())
            fail("its track table and cue points disagree");
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = body + kDaoxHeader + i * kDaoxTrack;
            // libcdio reads audio behind other sector sizes from the wrong place.
            if (u16(entry + 12) != 2352)
                fail("it holds sectors that are not 2352 bytes, which is not supported");
            const std::uint64_t index0 = u64(entry + 18);
            const std::uint64_t index1 = u64(entry + 26);
            const std::uint64_t endOfTrack = u64(entry + 34);
            // The order of the tests matters: once index0 <= index1 <= endOfTrack holds, the
            // length cannot wrap. Track data must end by the start of the chain.
            if (index0 > index1 || index1 > endOfTrack || endOfTrack > m_chain ||
                (endOfTrack - index0) % 2352 != 0)
                fail("its track table points outside the image");
        }
        m_daoxSeen = true;
    }

    // Held by reference, so the caller's vector must outlive the parser.
    const std::vector<std::uint8_t> &m_tail;
    std::uint64_t m_size;
    std::string m_name;
    std::uint64_t m_chain = 0;
    NrgLayout m_layout;
    bool m_daoxSeen = false;
};

} // namespace

NrgLayout parseNrgLayout(const std::vector<std::uint8_t> &tail, std::uint64_t fileSize,
                         const std::string &name)
{
    return Parser(tail, fileSize, name).run();
}

NrgLayout readNrgLayout(std::FILE *file, const std::string &name)
{
    const std::uint64_t size = fileSize(file);
    // A file shorter than kMaxChain is taken whole, so size - take never goes below zero.
    const std::uint64_t take = size < kMaxChain ? size : kMaxChain;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(take));
    if (readAt(file, size - take, tail.data(), tail.size()) != tail.size())
        throw DiscError("The Nero image " + name + " cannot be read.");
    return parseNrgLayout(tail, size, name);
}

} // namespace cdaudio
