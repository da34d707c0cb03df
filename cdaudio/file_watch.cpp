#include "cdaudio/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace cdaudio
{

namespace
{

constexpr std::uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FileWatch::FileWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_quit(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_inotify >= 0 && m_quit >= 0)
        m_thread = std::thread([this] { run(); });
}

FileWatch::~FileWatch()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_quit, &one, sizeof one);
        m_thread.join();
    }
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_quit >= 0)
        ::close(m_quit);
}

bool FileWatch::watch(const std::vector<std::string> &files)
{
    std::vector<std::string> folders;
    for (const std::string &file : files) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(file, error);
        if (error) {
            folders.clear(); // nothing is watched
            break;
        }
        std::string folder = path.parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    std::lock_guard lock(m_mutex);
    if (folders == m_folders && !m_watches.empty())
        return true;
    for (const int w : m_watches)
        ::inotify_rm_watch(m_inotify, w);
    m_watches.clear();
    m_folders.clear();
    if (!m_thread.joinable() || folders.empty())
        return false;
    for (const std::string &folder : folders) {
        const int w = ::inotify_add_watch(m_inotify, folder.c_str(), kEvents);
        if (w < 0) {
            for (const int added : m_watches)
                ::inotify_rm_watch(m_inotify, added);
            m_watches.clear();
            return false;
        }
        m_watches.push_back(w);
    }
    m_folders = std::move(folders);
    return true;
}

void FileWatch::run()
{
    std::array<pollfd, 2> fds{pollfd{m_inotify, POLLIN, 0}, pollfd{m_quit, POLLIN, 0}};
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return; // the watch is broken: nothing more is told
        }
        if (fds[1].revents != 0)
            return;
        bool any = false;
        while (::read(m_inotify, buffer.data(), buffer.size()) > 0)
            any = true;
        if (any)
            m_changed();
    }
}

} // namespace cdaudio
