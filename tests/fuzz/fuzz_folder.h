#pragma once
// The folder a fuzz target writes its files into: one per process, under the temporary folder.
// libFuzzer ends without running destructors, so making one clears the folders of runs with the
// same prefix that have ended.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzkit
{

inline std::filesystem::path processFolder(const std::string &prefix)
{
    namespace fs = std::filesystem;
    const fs::path temp = fs::temp_directory_path();
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(temp, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), error);
    }
    const fs::path path = temp / (prefix + std::to_string(::getpid()));
    fs::create_directories(path, error);
    return path;
}

} // namespace fuzzkit
