#pragma once
// One process's view of the emulated drive: answers the Linux CD-ROM ioctls (drive_ioctls.cpp)
// and the MMC commands libcdio sends through CDROM_SEND_PACKET (mmc_commands.cpp, with READ
// TOC in mmc_read_toc.cpp and READ CD in mmc_read_cd.cpp), from the shared description file.
// This file's own part (drive_unit.cpp): the description, opening the device, the tray, the log.
//
// Threads: every entry point takes the unit's lock; a slow read holds it, as a real drive
// serves one command at a time. Failures are errno values, as the kernel gives them.

#include "drive_state.h"
#include "drive_timing.h"
#include "mmc.h"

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
    enum class Medium { Ready, TrayOpen, NoDisc, BecomingReady };

    // Fills the answer and gives true, or sets the sense and gives false.
    using MmcHandler = bool (DriveUnit::*)(MmcCall &call);
    // The command table's columns (mmc_commands.cpp).
    enum Needs : std::uint8_t {
        None, // answers with or without a disc
        Disc, // fails NOT READY unless a disc is ready
    };
    // Who may send it when the description says notRoot (the kernel's command filter).
    enum Access : std::uint8_t {
        Reader, // any user who can open the drive
        Writer, // a descriptor opened for writing
        RawIo,  // only CAP_SYS_RAWIO: every command the table does not name
    };
    // What a pending unit attention does to it.
    enum Attention : std::uint8_t {
        Takes,  // fails it with the attention's sense, which clears it
        Leaves, // answers, the attention stays pending: a command sent to learn the unit's state
    };
    struct MmcCommand {
        std::uint8_t opcode = 0;
        const char *logName = nullptr; // null: logged as "MMC <opcode>"
        MmcHandler handler = nullptr;  // null: fails as an invalid opcode
        Needs needs = None;
        Access access = RawIo;
        Attention attention = Takes;
    };
    static const MmcCommand s_mmcCommands[];
    static const MmcCommand *mmcCommand(std::uint8_t opcode);

    void refresh();
    Medium medium() const;
    Sense notReadySense() const;
    bool takeAttention();
    void log(const std::string &line);
    void setTray(bool open);
    int trackIndexAt(std::int32_t lba) const;

    // The CONTROL bits of a track in every TOC answer: READ TOC and CDROMREADTOCENTRY.
    static std::uint8_t tocControl(const DriveTrack &track);

    int packet(void *arg, bool writable);
    bool command(const MmcCommand *row, MmcCall &call);

    // The MMC commands' handlers, as the table names them.
    bool testUnitReady(MmcCall &call);
    bool requestSense(MmcCall &call);
    bool inquiry(MmcCall &call);
    bool modeSense(MmcCall &call);
    bool startStopUnit(MmcCall &call);
    bool preventAllow(MmcCall &call);
    bool readCapacity(MmcCall &call);
    bool readToc(MmcCall &call);
    bool eventStatus(MmcCall &call);
    bool setSpeed(MmcCall &call);
    bool readCd(MmcCall &call);
    bool fillSector(std::int32_t lba, int type, int flags, std::uint8_t *out, int &bytes,
                    Sense &failure);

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
    DriveTiming m_timing;
    int m_opens = 0;
    int m_imageFd = -1;
    std::string m_imagePath;
};

} // namespace emulated_drive
