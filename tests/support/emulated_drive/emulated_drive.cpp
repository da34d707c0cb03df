/*
 * Works the emulated drive from the test's side: disc and tray actions are edits of the shared
 * description file, made under its lock. The constructor writes a fresh description with no disc
 * and puts its path in the environment. An edit that counts a change also sets the media event
 * code, and the drive compares these counters with what it has already reported. What the drive
 * was asked comes back through the log beside the description, which is parsed again for each
 * query.
 */
#include "emulated_drive.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace emulated_drive
{

namespace
{

constexpr const char *kStateVariable = "VINORA_EMULATED_DRIVE";

} // namespace

EmulatedDrive::EmulatedDrive(const std::filesystem::path &folder, std::string device)
    : m_file(folder / "drive.state"), m_device(std::move(device))
{
    std::filesystem::create_directories(folder);
    // A log left in the folder by an earlier drive would be counted as this one's commands.
    std::filesystem::remove(m_file.string() + ".log");
    change([this](DriveState &s) {
        s = DriveState{};
        s.device = m_device;
        s.discIn = false;
    });
    ::setenv(kStateVariable, m_file.c_str(), 1);
}

EmulatedDrive::~EmulatedDrive()
{
    try {
        change([](DriveState &s) { s.unplugged = true; });
    } catch (const std::exception &) {
        // The folder went first; the drive is gone either way.
    }
}

bool EmulatedDrive::loaded()
{
    return ::dlsym(RTLD_DEFAULT, "vinora_emulated_drive") != nullptr;
}

void EmulatedDrive::load(DriveState &s, const discimage::DiscSpec &disc, int sessionTrack)
{
    m_layout = discimage::layoutOf(disc);
    s.tracks.clear();
    s.lastSessionStart = 0;
    for (const discimage::TrackLayout &t : m_layout.tracks) {
        s.tracks.push_back({t.number, t.start, t.audio, t.preemphasis});
        // The second session begins at the track's index0, not at the start stored for the track
        // itself. A sessionTrack that matches no track, such as 0, leaves one session.
        if (t.number == sessionTrack)
            s.lastSessionStart = t.index0;
    }
    s.leadout = m_layout.leadout;
    s.discIn = true;
}

void EmulatedDrive::insert(const discimage::DiscSpec &disc, int sessionTrack)
{
    change([&](DriveState &s) {
        load(s, disc, sessionTrack);
        s.trayOpen = false;
        s.readyAt = monotonicMs() + s.spinUpMs;
        ++s.changes;
        s.mediaEvent = 2;
        ++s.attentions;
    });
}

void EmulatedDrive::swap(const discimage::DiscSpec &disc, int sessionTrack)
{
    change([&](DriveState &s) {
        // Unlike insert, the tray stays as it is: a swap with the tray open is not ready until
        // closeTray.
        load(s, disc, sessionTrack);
        s.readyAt = monotonicMs() + s.spinUpMs;
        ++s.changes;
        s.mediaEvent = 4;
        ++s.attentions;
    });
}

void EmulatedDrive::openTray()
{
    // No attention is raised here: commands that need a disc fail as not ready, and closeTray
    // raises the attention.
    change([](DriveState &s) {
        s.trayOpen = true;
        ++s.changes;
        s.mediaEvent = 3;
    });
}

void EmulatedDrive::closeTray()
{
    change([](DriveState &s) {
        s.trayOpen = false;
        s.readyAt = monotonicMs() + s.spinUpMs;
        ++s.changes;
        s.mediaEvent = 2;
        ++s.attentions;
    });
}

void EmulatedDrive::removeDisc()
{
    change([](DriveState &s) {
        // The tray is left as it was and the tracks stay in the description; discIn alone makes
        // the drive report no disc.
        s.discIn = false;
        ++s.changes;
        s.mediaEvent = 3;
    });
}

void EmulatedDrive::change(const std::function<void(DriveState &)> &edit)
{
    updateState(m_file, edit);
}

DriveState EmulatedDrive::state() const
{
    DriveState s;
    if (!readState(m_file, s))
        throw std::runtime_error("cannot read " + m_file.string());
    return s;
}

std::vector<LoggedCommand> EmulatedDrive::log() const
{
    std::vector<LoggedCommand> out;
    std::ifstream in(m_file.string() + ".log");
    std::string line;
    while (std::getline(in, line)) {
        // The first space splits name from details: "MMC 28 -> 5/20/00" gives "MMC" and "28 ->
        // 5/20/00". A missing log gives an empty list.
        const auto space = line.find(' ');
        out.push_back({line.substr(0, space),
                       space == std::string::npos ? std::string() : line.substr(space + 1)});
    }
    return out;
}

int EmulatedDrive::count(const std::string &name, const std::string &detail) const
{
    int n = 0;
    for (const LoggedCommand &c : log()) {
        // An empty detail is found in any string, so by default the name alone decides.
        if (c.name == name && c.details.find(detail) != std::string::npos)
            ++n;
    }
    return n;
}

void EmulatedDrive::clearLog()
{
    std::ofstream(m_file.string() + ".log", std::ios::trunc);
}

} // namespace emulated_drive
