#include "support/temp_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace testkit
{

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string &prefix, const fs::path &parent)
{
    std::string pattern =
        ((parent.empty() ? fs::temp_directory_path() : parent) / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    if (m_keep)
        return;
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

} // namespace testkit
