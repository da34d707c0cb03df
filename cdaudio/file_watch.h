#pragma once
// Tells when something happens in the folders of some files: a file written, cut short,
// replaced, renamed or deleted (inotify). Lets a disc image's changes be seen without polling.
//
// - Threads: watch() from one thread at a time; `changed` runs on the watch's own thread, after
//   each batch of events, and must not call back into the watch.
// - Failures: watch() returns false when the system gives no watch (no inotify, too many
//   watches, a folder that is gone); the caller then polls as it would without one.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cdaudio
{

class FileWatch
{
public:
    explicit FileWatch(std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    // Watches the folders that hold `files`, instead of those watched before; false (and
    // nothing watched) when any of them cannot be, or `files` is empty.
    bool watch(const std::vector<std::string> &files);

private:
    void run();

    std::function<void()> m_changed;
    int m_inotify = -1;
    int m_quit = -1; // an eventfd that ends run()
    std::mutex m_mutex;
    std::vector<std::string> m_folders;
    std::vector<int> m_watches;
    std::thread m_thread; // last: starts once the descriptors exist
};

} // namespace cdaudio
