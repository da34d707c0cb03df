#pragma once
// A fresh folder for settings-file tests and the settings fuzzer, removed with everything in it
// at the end. Failures to set the scene throw std::runtime_error.

#include "support/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <set>
#include <string>

namespace settings_test
{

class SettingsFolder
{
public:
    SettingsFolder() = default;
    // Folders a test made read-only take the removal of what is in them.
    ~SettingsFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_root.path(), std::filesystem::perms::owner_all, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(m_root.path(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             ignored);
        }
    }
    SettingsFolder(const SettingsFolder &) = delete;
    SettingsFolder &operator=(const SettingsFolder &) = delete;

    std::string path(const std::string &relative) const { return (m_root / relative).string(); }

    static void writeBytes(const std::string &file, const std::string &bytes)
    {
        testkit::writeFile(file, bytes);
    }
    // Empty for anything but a regular file.
    static std::string readBytes(const std::string &file) { return testkit::readFile(file); }
    // The names in one folder of the tree, hidden ones included.
    std::set<std::string> names(const std::string &relative = std::string()) const
    {
        std::set<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(m_root.path() / relative))
            found.insert(entry.path().filename().string());
        return found;
    }

private:
    testkit::TempFolder m_root{"vinora-settings"};
};

} // namespace settings_test
