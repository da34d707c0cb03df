/*
 * Reads and writes whole files in binary, and builds a WAVE header by appending its fields in
 * little-endian order.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit
{

std::string readFile(const std::filesystem::path &path)
{
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good())
        throw std::runtime_error("cannot write " + path.string());
}

std::string waveHeader(std::uint32_t dataBytes, std::uint16_t channels)
{
    std::string h;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const auto u16 = [&](std::uint16_t v) {
        h += static_cast<char>(v & 0xFF);
        h += static_cast<char>(v >> 8);
    };
    h += "RIFF";
    // The bytes after this field: 4 for WAVE, 24 for the format chunk, 14 for the padded LIST
    // chunk, 8 for the data chunk's head, then the samples. For 1000 bytes of samples it is 1050.
    u32(4 + 8 + 16 + 8 + 6 + 8 + dataBytes);
    h += "WAVE";
    h += "fmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    h += "LIST"; // a chunk to skip, of odd size and padded
    u32(5);
    // The explicit length keeps the zero bytes, five of content and one of padding.
    h += std::string("INFO\0\0", 6);
    h += "data";
    u32(dataBytes);
    return h;
}

} // namespace testkit
