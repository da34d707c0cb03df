#pragma once
// Whole files as bytes, for setting a test's scene and reading back what the program wrote.

#include <filesystem>
#include <string>

namespace testkit
{

// The bytes of the regular file at `path`; empty when there is none or it cannot be read.
std::string readFile(const std::filesystem::path &path);
// Replaces the file's contents with `bytes`; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path &path, const std::string &bytes);

} // namespace testkit
