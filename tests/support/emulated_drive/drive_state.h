#pragma once
// The emulated drive's description file: what disc the drive holds and how it misbehaves.
//
// Units: places are LBAs (sector 0 is 00:02:00), times are milliseconds, instants are
// CLOCK_MONOTONIC milliseconds (one clock for every process on the machine).
// Threads/processes: the file is the one state every process that opens the drive shares; the
// test and the drive change it under a lock file beside it (`<file>.lock`) and replace it whole
// (write and rename), so a reader sees either the old or the new description.
// Failures: a file that is missing or unreadable reads as an unplugged drive.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace emulated_drive
{

struct DriveTrack {
    int number = 1;
    std::int32_t start = 0; // INDEX 01
    bool audio = true;
    bool preemphasis = false; // audio mastered with pre-emphasis: the TOC's CONTROL bit 0
};

struct CdTextEntry {
    int track = 0;       // 0: the disc
    int packType = 0x80; // 0x80 title, 0x81 performer, 0x82 songwriter, 0x83 composer...
    std::string text;    // ISO 8859-1
};

enum class EjectRule { Works, Refused, Unsupported };

struct DriveState {
    std::string device = "/dev/sr0";
    // The disc: tracks in order and the lead-out of the last session.
    std::vector<DriveTrack> tracks;
    std::int32_t leadout = 0;
    std::int32_t lastSessionStart = 0; // 0: one session
    // Raw 2352-byte sectors from LBA 0, audio little-endian. Empty: the sectors are made from
    // the disc-image generator's pattern (audio names its place, data is a Mode 1 sector).
    std::string image;
    std::vector<CdTextEntry> cdText;
    int cdTextDelayMs = 0; // how long READ TOC format 5 takes

    bool trayOpen = false;
    bool discIn = true;
    std::int64_t readyAt = 0; // "becoming ready" until this instant
    int spinUpMs = 0;         // readyAt after the tray closes: now + this
    // Counters of events; a process that has not seen the current value sees the event once.
    int changes = 0;    // disc changes: CDROM_MEDIA_CHANGED, GET EVENT STATUS "changed"
    int attentions = 0; // unit attention (6/28/00) for the next command
    int mediaEvent = 0; // the GET EVENT STATUS media event code the last change shows

    bool eventStatus = true; // GET EVENT STATUS NOTIFICATION supported
    EjectRule eject = EjectRule::Works;
    bool unplugged = false;
    bool permissionDenied = false;
    bool notRoot = false; // the kernel's rules for a user without CAP_SYS_RAWIO

    // Unreadable sectors; flaky ones fail their first `flakyFailures` reads in each process.
    std::vector<std::int32_t> badSectors;
    std::vector<std::int32_t> flakySectors;
    int flakyFailures = 1;
    int failedReadMs = 0; // how long a failing READ CD takes
    // A failing READ CD names the sector it could not read in its sense data, as most drives do.
    bool namesFailedSector = true;
    int readDelayMs = 0; // added to every READ CD
    // Speed-true timing: a READ CD of n sectors takes n / (75 * speed) s, speed being what was
    // last selected (up to maxSpeed; 0 or more than maxSpeed selects maxSpeed).
    bool speedTrue = false;
    int maxSpeed = 24;
};

// The text form; readState of writeState's output gives the same state back.
std::string formatState(const DriveState &state);
DriveState parseState(const std::string &text);

// Reads the file; false when it is missing or unreadable.
bool readState(const std::filesystem::path &file, DriveState &state);
// Reads, changes and writes the file under its lock.
void updateState(const std::filesystem::path &file,
                 const std::function<void(DriveState &)> &change);

std::int64_t monotonicMs();

} // namespace emulated_drive
