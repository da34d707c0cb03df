#pragma once
// A fresh scratch folder, removed with everything in it when it goes.

#include <filesystem>
#include <string>

namespace testkit
{

class TempFolder
{
public:
    // A new folder in `parent` (the system's temporary folder when empty) whose name starts
    // with `prefix`. Throws std::runtime_error when it cannot be made.
    explicit TempFolder(const std::string &prefix = "vinora-test",
                        const std::filesystem::path &parent = {});
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }
    // Leaves the folder behind, for a person to look into.
    void keep() { m_keep = true; }

private:
    std::filesystem::path m_path;
    bool m_keep = false;
};

} // namespace testkit
