#pragma once
// A Linux CD drive for tests, on machines without one: the test process is started with the
// emulation preloaded (vinora_emulated_drive_test() in tests/CMakeLists.txt), and an
// EmulatedDrive makes one path (/dev/sr0 unless told otherwise) a drive holding a disc laid out
// like the disc-image generator's, whose audio names its own place. libcdio, paranoia and
// Vinora see a real drive through the kernel's interface; every fault can be set while they run.
//
// Threads: any thread; changes reach every process using the drive at its next command.
// Lifecycle: one per test; the destructor unplugs the drive.
// Failures: std::runtime_error when the description cannot be written.

#include "drive_state.h"
#include "tools/disc_image_writer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace emulated_drive
{

struct LoggedCommand {
    std::string name;    // READ_CD, TEST_UNIT_READY, CDROM_DRIVE_STATUS, open...
    std::string details; // the rest of the line: arguments, "-> ok", "-> 3/11/05", "-> EPERM"
};

class EmulatedDrive
{
public:
    // Keeps its description in `folder`, which outlives it.
    explicit EmulatedDrive(const std::filesystem::path &folder, std::string device = "/dev/sr0");
    ~EmulatedDrive();
    EmulatedDrive(const EmulatedDrive &) = delete;
    EmulatedDrive &operator=(const EmulatedDrive &) = delete;

    // True when this process runs with the emulation loaded. (The emulation takes itself out of
    // LD_PRELOAD for children: run a test directly, not through a wrapper such as timeout.)
    static bool loaded();

    // Puts `disc` in (the tray closed): its TOC is the generator's layout, with the CONTROL
    // bit of pre-emphasis on the tracks `disc` flags. `sessionTrack`: the first track of a
    // second session (an Enhanced CD's data track), 0 for one session.
    void insert(const discimage::DiscSpec &disc, int sessionTrack = 0);
    // Another disc, as a person swaps it: the drive reports a change and a unit attention.
    void swap(const discimage::DiscSpec &disc, int sessionTrack = 0);
    void openTray();
    // Closes the tray; the drive is "becoming ready" for the spin-up time set.
    void closeTray();
    void removeDisc();

    // Any other change (faults, CD-Text, timing), made under the description's lock.
    void change(const std::function<void(DriveState &)> &edit);
    DriveState state() const;

    std::string device() const { return m_device; }
    const discimage::DiscLayout &layout() const { return m_layout; }

    std::vector<LoggedCommand> log() const;
    // Commands named `name` whose details contain `detail`.
    int count(const std::string &name, const std::string &detail = {}) const;
    void clearLog();

private:
    void load(DriveState &s, const discimage::DiscSpec &disc, int sessionTrack);

    std::filesystem::path m_file;
    std::string m_device;
    discimage::DiscLayout m_layout;
};

} // namespace emulated_drive
