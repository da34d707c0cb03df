/*
 * Builds in memory the big-endian bytes that close an .nrg image. A small byte writer opens a
 * chunk with a zero size, and finish() patches it from the position begin() returned once the
 * payload is complete. nrgTrailer() walks the tracks twice, first for cue points and then for file
 * offsets, and appends the closing chunks from a second writer. The track list must not be empty,
 * because its first and last entries are read without a check.
 */
#include "tools/disc_image_nrg.h"

#include <string_view>

namespace discimage
{

namespace
{

class Writer
{
public:
    void u8(unsigned v) { m_bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v)
    {
        // The cast in u8() keeps the low eight bits, so the high byte needs no mask after the
        // shift and the low byte none at all.
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFFu);
    }
    void u64(std::uint64_t v)
    {
        u32(static_cast<std::uint32_t>(v >> 32));
        u32(static_cast<std::uint32_t>(v));
    }
    void tag(std::string_view id)
    {
        for (const char c : id)
            u8(static_cast<unsigned char>(c));
    }
    void zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    // Starts a chunk; finish() fills in its size.
    std::size_t begin(std::string_view id)
    {
        tag(id);
        u32(0);
        return m_bytes.size();
    }
    void finish(std::size_t start)
    {
        // `start` lies just past the size field, so the size leaves out the id and the field
        // itself: SINF, with its one 32-bit value, gets 4.
        const auto size = static_cast<std::uint32_t>(m_bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            m_bytes[start - 4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

unsigned bcd(int value)
{
    // Shift binds tighter than `|`, so 42 gives 4 << 4 | 2 = 0x42.
    return static_cast<unsigned>(value / 10 << 4 | value % 10);
}

// Control/ADR byte of a cue point: ADR 1 in the low half; control 4 for data, 1 for pre-emphasis
// in the high half.
unsigned control(bool audio, bool preemphasis = false)
{
    return audio ? (preemphasis ? 0x11u : 0x01u) : 0x41u;
}

} // namespace

std::vector<std::uint8_t> nrgTrailer(const std::vector<NrgTrack> &tracks, std::int32_t leadout,
                                     std::uint64_t chainOffset)
{
    Writer w;
    std::size_t chunk = w.begin("CUEX");
    const bool firstAudio = tracks.front().audio;
    w.u8(control(firstAudio));
    w.u8(0);
    w.u8(0);
    w.u8(0);
    w.u32(static_cast<std::uint32_t>(-150));
    for (const NrgTrack &t : tracks) {
        for (int index = 0; index <= 1; ++index) {
            w.u8(control(t.audio, t.preemphasis));
            w.u8(bcd(t.number));
            w.u8(bcd(index));
            w.u8(0);
            w.u32(static_cast<std::uint32_t>(index == 0 ? t.index0Lba : t.index1Lba));
        }
    }
    w.u8(control(tracks.back().audio));
    // The lead-out's track number goes out as it is, not through bcd().
    w.u8(0xAA);
    w.u8(1);
    w.u8(0);
    w.u32(static_cast<std::uint32_t>(leadout));
    w.finish(chunk);

    chunk = w.begin("DAOX");
    w.u32(0);    // the chunk's size once more, filled in below
    w.zeros(14); // catalogue number (13 characters) and a pad byte
    const bool anyData = !firstAudio || !tracks.back().audio;
    w.u16(anyData ? 0x0001u : 0x0000u);
    w.u8(bcd(tracks.front().number));
    w.u8(bcd(tracks.back().number));
    for (const NrgTrack &t : tracks) {
        w.zeros(12);                        // ISRC
        w.u16(2352);                        // raw sectors only
        w.u16(t.audio ? 0x0700u : 0x0600u); // audio, or raw data sectors
        w.u16(0x0001u);
        w.u64(t.index0Offset);
        w.u64(t.index1Offset);
        w.u64(t.endOffset);
    }
    w.finish(chunk);
    // Only after finish() is the size known, so the copy waits until here. `chunk` is an index,
    // not a pointer, and still holds after the bytes have moved out of the writer.
    std::vector<std::uint8_t> bytes = w.take();
    // The inner size field repeats the chunk size.
    for (int i = 0; i < 4; ++i)
        bytes[chunk + static_cast<std::size_t>(i)] = bytes[chunk - 4 + static_cast<std::size_t>(i)];
    Writer tail;
    chunk = tail.begin("SINF");
    tail.u32(static_cast<std::uint32_t>(tracks.size()));
    tail.finish(chunk);
    chunk = tail.begin("MTYP");
    tail.u32(1);
    tail.finish(chunk);
    // An empty chunk: the zero size from begin() is already right, so finish() is not called.
    tail.begin("END!");
    tail.tag("NER5");
    tail.u64(chainOffset);
    const std::vector<std::uint8_t> rest = tail.take();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

} // namespace discimage
