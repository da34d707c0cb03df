#pragma once
// A fresh folder for settings-file tests and the settings fuzzer, removed with everything in it
// at the end. Failures to set the scene throw std::runtime_error.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace settings_test
{

class SettingsFolder
{
public:
    SettingsFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vinora-settings-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        m_root = pattern;
    }
    ~SettingsFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    SettingsFolder(const SettingsFolder &) = delete;
    SettingsFolder &operator=(const SettingsFolder &) = delete;

    std::string path(const std::string &relative) const { return (m_root / relative).string(); }

    static void writeBytes(const std::string &file, const std::string &bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.good())
            throw std::runtime_error("cannot write " + file);
    }
    // Empty for anything but a regular file.
    static std::string readBytes(const std::string &file)
    {
        if (!std::filesystem::is_regular_file(file))
            return {};
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in one folder of the tree, hidden ones included.
    std::set<std::string> names(const std::string &relative = std::string()) const
    {
        std::set<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(m_root / relative))
            found.insert(entry.path().filename().string());
        return found;
    }

private:
    std::filesystem::path m_root;
};

} // namespace settings_test
