#include "cd_text_packs.h"

#include <algorithm>
#include <array>
#include <map>

namespace emulated_drive
{

namespace
{

constexpr int kPackBytes = 18;
constexpr int kTextBytes = 12;

// CRC-16 with polynomial x^16 + x^12 + x^5 + 1 over the first 16 bytes, stored inverted.
void sealPack(std::uint8_t *pack)
{
    unsigned crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<unsigned>(pack[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    crc = ~crc & 0xFFFF;
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc);
}

class PackWriter
{
public:
    void add(int type, int track, int charPosition, const std::uint8_t *text)
    {
        std::array<std::uint8_t, kPackBytes> pack{};
        pack[0] = static_cast<std::uint8_t>(type);
        pack[1] = static_cast<std::uint8_t>(track);
        pack[2] = static_cast<std::uint8_t>(m_sequence++);
        pack[3] = static_cast<std::uint8_t>(std::min(charPosition, 15));
        std::copy(text, text + kTextBytes, pack.begin() + 4);
        sealPack(pack.data());
        m_bytes.insert(m_bytes.end(), pack.begin(), pack.end());
    }
    int sequence() const { return m_sequence; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    int m_sequence = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace

std::vector<std::uint8_t> cdTextPacks(const std::vector<CdTextEntry> &entries, int firstTrack,
                                      int lastTrack)
{
    if (entries.empty())
        return {};
    // type -> track -> text; a type's strings follow one another, each ended by a zero byte.
    std::map<int, std::map<int, std::string>> byType;
    for (const CdTextEntry &e : entries)
        byType[e.packType][e.track] = e.text;
    PackWriter writer;
    std::array<int, 16> packsOfType{};
    for (const auto &[type, texts] : byType) {
        // Every track from the disc (0) to the last gets a string, empty when none was given.
        std::vector<std::uint8_t> stream;
        std::vector<std::pair<std::size_t, int>> starts; // offset of each string, its track
        for (int track = 0; track <= lastTrack; ++track) {
            if (track != 0 && track < firstTrack)
                continue;
            starts.emplace_back(stream.size(), track);
            const auto found = texts.find(track);
            if (found != texts.end())
                stream.insert(stream.end(), found->second.begin(), found->second.end());
            stream.push_back(0);
        }
        stream.resize((stream.size() + kTextBytes - 1) / kTextBytes * kTextBytes, 0);
        for (std::size_t at = 0; at < stream.size(); at += kTextBytes) {
            // The pack names the string its first byte belongs to and how far into it it is.
            auto owner = starts.begin();
            while (owner + 1 != starts.end() && (owner + 1)->first <= at)
                ++owner;
            writer.add(type, owner->second, static_cast<int>(at - owner->first),
                       stream.data() + at);
            ++packsOfType[static_cast<std::size_t>(type - 0x80)];
        }
    }
    // Size information: character code, first and last track, pack counts per type, the last
    // sequence number of block 0 and its language (English).
    std::array<std::uint8_t, 36> size{};
    size[0] = 0x00;
    size[1] = static_cast<std::uint8_t>(firstTrack);
    size[2] = static_cast<std::uint8_t>(lastTrack);
    packsOfType[15] = 3;
    for (std::size_t i = 0; i < 16; ++i)
        size[4 + i] = static_cast<std::uint8_t>(packsOfType[i]);
    size[20] = static_cast<std::uint8_t>(writer.sequence() + 2);
    size[28] = 0x09;
    for (int i = 0; i < 3; ++i)
        writer.add(0x8F, i, 0, size.data() + i * kTextBytes);
    return writer.take();
}

} // namespace emulated_drive
