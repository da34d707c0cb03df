#pragma once
// One lookup at a time for the user, across processes: an exclusive flock(2) on a file in the
// names cache folder, held while the helper talks to the service, so that two players of one
// user (or two discs in a row) never ask it at once and the one-a-second rule holds per user.
//
// Contract
// - Threads: the constructor blocks until no other process holds the lock. Lifecycle: held
//   until the object goes (or the process ends, also by a signal: the kernel lets it go).
// - Failures: none thrown; a folder where the lock file cannot be made leaves the lookup
//   unlocked (held() false): the cache there cannot be written either.

#include <QString>

#include <chrono>
#include <optional>

namespace nameshelper
{

class UserLock
{
public:
    explicit UserLock(const QString &cacheFolder);
    ~UserLock();
    UserLock(const UserLock &) = delete;
    UserLock &operator=(const UserLock &) = delete;
    bool held() const { return m_fd >= 0; }
    // The last time a lookup of the user spaced its requests from, as the lock file keeps it
    // (the steady clock is the system's, the same in every process); none when not kept.
    std::optional<std::chrono::steady_clock::time_point> lastPaced() const;
    void keepPaced(std::chrono::steady_clock::time_point at);

    static constexpr const char *kFileName = ".lookup.lock";

private:
    int m_fd = -1;
};

} // namespace nameshelper
