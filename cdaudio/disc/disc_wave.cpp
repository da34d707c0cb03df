#include "cdaudio/disc/disc_wave.h"

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_file.h"

#include <array>
#include <cstring>

namespace cdaudio
{

namespace
{

std::uint32_t le32(const unsigned char *p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool isRiffWave(std::FILE *file)
{
    unsigned char riff[12];
    return readAt(file, 0, riff, sizeof riff) == sizeof riff && std::memcmp(riff, "RIFF", 4) == 0 &&
           std::memcmp(riff + 8, "WAVE", 4) == 0;
}

WaveData readWaveHeader(std::FILE *file, const std::string &name)
{
    const auto fail = [&](const char *why) -> WaveData {
        throw DiscError("The WAVE file " + name + " cannot be played: " + why + ".");
    };
    const std::uint64_t size = fileSize(file);
    if (!isRiffWave(file))
        return fail("it is not a WAVE file");
    bool formatSeen = false;
    std::uint64_t at = 12;
    // Chunks are few; the bound only stops a damaged file from making this loop long.
    for (int chunks = 0; chunks < 64 && at + 8 <= size; ++chunks) {
        unsigned char header[8];
        if (readAt(file, at, header, sizeof header) != sizeof header)
            break;
        const std::uint32_t length = le32(header + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            std::array<unsigned char, 16> fmt{};
            if (length < fmt.size() || readAt(file, body, fmt.data(), fmt.size()) != fmt.size())
                return fail("its format chunk is damaged");
            const unsigned tag = le16(&fmt[0]);
            // WAVE_FORMAT_EXTENSIBLE carries PCM too; the fields below still decide.
            if ((tag != 1 && tag != 0xFFFE) || le16(&fmt[2]) != 2 || le32(&fmt[4]) != 44100 ||
                le16(&fmt[14]) != 16)
                return fail("it is not 16-bit stereo PCM at 44.1 kHz");
            formatSeen = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!formatSeen)
                return fail("its samples come before their format");
            const std::uint64_t available = size > body ? size - body : 0;
            return {body, length < available ? length : available};
        }
        at = body + length + (length & 1u); // chunks are padded to even sizes
    }
    return fail("it holds no samples");
}

} // namespace cdaudio
