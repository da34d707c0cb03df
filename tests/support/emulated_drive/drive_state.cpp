/*
 * Keeps the description of an emulated drive in a text file of key=value lines that several
 * processes can share. formatState() and parseState() are inverse halves, so a new field needs a
 * line in both. readState() loads the file without locking, while updateState() reads, changes and
 * rewrites it under a lock. Because the rewrite ends in a rename, a reader without the lock sees
 * either the whole old text or the whole new one.
 */
#include "drive_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace emulated_drive
{

namespace
{

std::string joinNumbers(const std::vector<std::int32_t> &values)
{
    std::string out;
    for (const std::int32_t v : values)
        out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// Stops at the first item that is not a number: "3 7 x 9" gives 3 and 7. Empty text gives an empty
// list.
std::vector<std::int32_t> splitNumbers(const std::string &text)
{
    std::vector<std::int32_t> out;
    std::istringstream in(text);
    std::int32_t v = 0;
    while (in >> v)
        out.push_back(v);
    return out;
}

const char *ejectName(EjectRule rule)
{
    switch (rule) {
    case EjectRule::Refused:
        return "refused";
    case EjectRule::Unsupported:
        return "unsupported";
    case EjectRule::Works:
        break;
    }
    // Reached by Works and by a value outside the enumeration, so the written word is one that
    // parseState() understands.
    return "works";
}

// Holds the lock file beside the description while it lives.
class FileLock
{
public:
    // Locks a separate file because updateState() replaces the description by a rename: a lock on
    // the description itself would stay with the old file, and the next process would lock the new
    // one without waiting.
    explicit FileLock(const std::filesystem::path &file)
        : m_fd(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        // Blocks until the present holder lets go, be it another process or another FileLock in
        // this one.
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FileLock()
    {
        // Closing the descriptor also gives up the lock; the lock file stays on disk for the next
        // user.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice and drop the lock early.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd;
};

} // namespace

// Writes flags as 0 or 1, and one line for each track and each CD-Text entry. The order of these
// repeated lines is the order of the lists after parsing.
std::string formatState(const DriveState &s)
{
    std::ostringstream out;
    out << "device=" << s.device << '\n';
    for (const DriveTrack &t : s.tracks)
        out << "track=" << t.number << ' ' << t.start << ' ' << (t.audio ? "audio" : "data")
            << (t.preemphasis ? " preemphasis" : "") << '\n';
    out << "leadout=" << s.leadout << '\n' << "last_session=" << s.lastSessionStart << '\n';
    out << "image=" << s.image << '\n';
    for (const CdTextEntry &e : s.cdText)
        out << "cdtext=" << e.track << ' ' << e.packType << ' ' << e.text << '\n';
    out << "cdtext_delay_ms=" << s.cdTextDelayMs << '\n'
        << "tray_open=" << s.trayOpen << '\n'
        << "disc_in=" << s.discIn << '\n'
        << "ready_at=" << s.readyAt << '\n'
        << "spin_up_ms=" << s.spinUpMs << '\n'
        << "changes=" << s.changes << '\n'
        << "attentions=" << s.attentions << '\n'
        << "media_event=" << s.mediaEvent << '\n'
        << "event_status=" << s.eventStatus << '\n'
        << "eject=" << ejectName(s.eject) << '\n'
        << "unplugged=" << s.unplugged << '\n'
        << "permission_denied=" << s.permissionDenied << '\n'
        << "not_root=" << s.notRoot << '\n'
        << "bad=" << joinNumbers(s.badSectors) << '\n'
        << "flaky=" << joinNumbers(s.flakySectors) << '\n'
        << "flaky_failures=" << s.flakyFailures << '\n'
        << "failed_read_ms=" << s.failedReadMs << '\n'
        << "names_failed_sector=" << s.namesFailedSector << '\n'
        << "read_delay_ms=" << s.readDelayMs << '\n'
        << "speed_true=" << s.speedTrue << '\n'
        << "max_speed=" << s.maxSpeed << '\n';
    return out.str();
}

// Starts from the defaults, so a key that is absent keeps its default and an unknown one is
// ignored. Repeated track and cdtext lines add up, while for other keys the last line wins. A
// numeric key with text that is not a number makes std::stoll throw, which readState() turns into
// false.
DriveState parseState(const std::string &text)
{
    DriveState s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value such as an image path may itself contain one.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        const auto number = [&value] {
            // An empty value counts as 0, where std::stoll would throw.
            return std::stoll(value.empty() ? "0" : value);
        };
        const auto flag = [&number] {
            return number() != 0;
        };
        if (key == "device") {
            s.device = value;
        } else if (key == "track") {
            std::istringstream v(value);
            DriveTrack t;
            std::string kind;
            std::string emphasis;
            // The fourth word is optional: "1 0 audio" leaves `emphasis` empty and so means no
            // preemphasis.
            v >> t.number >> t.start >> kind >> emphasis;
            // Only the word "data" makes a data track; any other or missing kind means audio.
            t.audio = kind != "data";
            t.preemphasis = emphasis == "preemphasis";
            s.tracks.push_back(t);
        } else if (key == "leadout") {
            s.leadout = static_cast<std::int32_t>(number());
        } else if (key == "last_session") {
            s.lastSessionStart = static_cast<std::int32_t>(number());
        } else if (key == "image") {
            s.image = value;
        } else if (key == "cdtext") {
            std::istringstream v(value);
            CdTextEntry e;
            v >> e.track >> e.packType;
            // Drops just the one space that formatState() puts before the text, so spaces that
            // begin the text itself survive, as do those inside it.
            v.get();
            std::getline(v, e.text);
            s.cdText.push_back(e);
        } else if (key == "cdtext_delay_ms") {
            s.cdTextDelayMs = static_cast<int>(number());
        } else if (key == "tray_open") {
            s.trayOpen = flag();
        } else if (key == "disc_in") {
            s.discIn = flag();
        } else if (key == "ready_at") {
            s.readyAt = number();
        } else if (key == "spin_up_ms") {
            s.spinUpMs = static_cast<int>(number());
        } else if (key == "changes") {
            s.changes = static_cast<int>(number());
        } else if (key == "attentions") {
            s.attentions = static_cast<int>(number());
        } else if (key == "media_event") {
            s.mediaEvent = static_cast<int>(number());
        } else if (key == "event_status") {
            s.eventStatus = flag();
        } else if (key == "eject") {
            // An unknown word falls back to Works.
            s.eject = value == "refused"       ? EjectRule::Refused
                      : value == "unsupported" ? EjectRule::Unsupported
                                               : EjectRule::Works;
        } else if (key == "unplugged") {
            s.unplugged = flag();
        } else if (key == "permission_denied") {
            s.permissionDenied = flag();
        } else if (key == "not_root") {
            s.notRoot = flag();
        } else if (key == "bad") {
            s.badSectors = splitNumbers(value);
        } else if (key == "flaky") {
            s.flakySectors = splitNumbers(value);
        } else if (key == "flaky_failures") {
            s.flakyFailures = static_cast<int>(number());
        } else if (key == "failed_read_ms") {
            s.failedReadMs = static_cast<int>(number());
        } else if (key == "names_failed_sector") {
            s.namesFailedSector = flag();
        } else if (key == "read_delay_ms") {
            s.readDelayMs = static_cast<int>(number());
        } else if (key == "speed_true") {
            s.speedTrue = flag();
        } else if (key == "max_speed") {
            s.maxSpeed = static_cast<int>(number());
        }
    }
    return s;
}

// Assigns `state` only after the whole text has parsed, so on false the caller's value is
// untouched. An empty file is no failure: it gives the defaults.
bool readState(const std::filesystem::path &file, DriveState &state)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        state = parseState(text.str());
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Runs `change` with the lock held, so `change` must not call updateState() on the same file: the
// inner call would wait for the outer one for ever. An exception from `change` leaves the file as
// it was.
void updateState(const std::filesystem::path &file, const std::function<void(DriveState &)> &change)
{
    const FileLock lock(file);
    DriveState state;
    // The result is not needed: when there is no file yet, `change` gets a default state and the
    // first one is written from it.
    readState(file, state);
    change(state);
    // Lies in the same directory, so the rename stays within one file system and replaces the file
    // in one step. The fixed name does not clash because writers hold the lock.
    const std::filesystem::path temporary = file.string() + ".new";
    {
        // The inner block ends the stream's life, which flushes and closes it before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << formatState(state);
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

// Counts from a point common to all processes of the running system and ignores changes to the
// wall clock, so a time stored by one process can be compared in another, but not after a reboot.
std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widens before multiplying, and cuts off the rest: 12 s and 345678901 ns give 12345.
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

} // namespace emulated_drive
