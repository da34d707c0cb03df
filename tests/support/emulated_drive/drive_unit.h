#pragma once
// One process's view of the emulated drive: answers the Linux CD-ROM ioctls and the MMC
// commands libcdio sends through CDROM_SEND_PACKET, from the shared description file.
//
// Threads: every entry point takes the unit's lock; a slow read holds it, as a real drive
// serves one command at a time. Failures are errno values, as the kernel gives them.

#include "drive_state.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace emulated_drive
{

class DriveUnit
{
public:
    explicit DriveUnit(std::filesystem::path stateFile);

    // The device path the description names, or empty without a description.
    std::string device();
    // stat() of the device: 0, or -1 with errno (ENOENT when unplugged).
    int statDevice();
    // open(): 0, or -1 with errno. `writable`: opened for writing.
    int open(bool writable);
    void close();
    // An ioctl on a descriptor of the device opened with `writable`: the result, or -1 with errno.
    int ioctl(unsigned long request, void *arg, bool writable);

private:
    struct Sense {
        int key = 0, asc = 0, ascq = 0;
    };
    enum class Medium { Ready, TrayOpen, NoDisc, BecomingReady };

    void refresh();
    Medium medium() const;
    bool takeAttention();
    void log(const std::string &line);
    void setTray(bool open);

    int packet(void *arg, bool writable);
    // An MMC command: fills `out` (up to `size` bytes) or gives the sense of its failure.
    bool command(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense,
                 std::string &note);
    bool readCd(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense,
                std::string &note);
    bool readToc(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense);
    bool eventStatus(std::uint8_t *out, unsigned size, Sense &sense);
    bool startStop(const std::uint8_t *cdb, Sense &sense);
    bool fillSector(std::int32_t lba, int type, int flags, std::uint8_t *out, int &bytes,
                    Sense &sense);
    void waitForDrive(int sectors);
    int trackIndexAt(std::int32_t lba) const;

    std::filesystem::path m_file;
    std::mutex m_mutex;
    DriveState m_state;
    bool m_loaded = false;
    timespec m_stamp{};
    ino_t m_inode = 0;
    int m_seenChanges = 0; // of CDROM_MEDIA_CHANGED
    int m_seenEvents = 0;  // of GET EVENT STATUS
    int m_seenAttentions = 0;
    Sense m_lastSense;
    std::map<std::int32_t, int> m_flakyFailed;
    int m_speed = 0;          // selected, 0 = the fastest
    double m_driveFreeAt = 0; // monotonic ms when a speed-true read may start
    int m_opens = 0;
    int m_imageFd = -1;
    std::string m_imagePath;
};

} // namespace emulated_drive
