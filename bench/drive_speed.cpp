// vinora_drive_speed: how fast the drive path reads audio at each drive speed, on the emulated
// drive with speed-true timing (a READ CD of n sectors takes n / (75 x speed) s). It reads as
// the engine does (blocks of 4 sectors through paranoia) and prints, per speed, how many times
// real time a straight read runs, the sectors the drive read per sector played (paranoia's
// re-reads), and the time to the first second of audio after a seek.
//
// Runs itself again with the emulated drive preloaded when it is not.

#include "cdaudio/disc/disc.h"
#include "emulated_drive.h"
#include "support/temp_folder.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kBlock = 4;
constexpr int kStraightSectors = 10 * 75;
constexpr int kSeeks = 5;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Reads `sectors` from `lba` as the engine does; the time it took.
Clock::duration readStretch(cdaudio::Disc &disc, std::int32_t lba, int sectors)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kBlock) * 2352);
    const Clock::time_point start = Clock::now();
    for (int done = 0; done < sectors; done += kBlock)
        disc.readAudio(lba + done, kBlock, buffer);
    return Clock::now() - start;
}

int sectorsRead(const emulated_drive::EmulatedDrive &drive)
{
    int total = 0;
    for (const auto &command : drive.log()) {
        int lba = 0;
        int count = 0;
        if (command.name == "READ_CD" &&
            std::sscanf(command.details.c_str(), "%d %d", &lba, &count) == 2)
            total += count;
    }
    return total;
}

void measure(int speed)
{
    testkit::TempFolder folder("vinora-drive-speed");
    emulated_drive::EmulatedDrive drive(folder.path());
    drive.change([](emulated_drive::DriveState &s) {
        s.speedTrue = true;
        s.maxSpeed = 24;
    });
    drive.insert(discimage::audioDisc({60 * 75}));
    const std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc("");
    disc->readToc();
    disc->setReadSpeed(speed);
    drive.clearLog();
    const double straight = seconds(readStretch(*disc, 0, kStraightSectors));
    const double reread = static_cast<double>(sectorsRead(drive)) / kStraightSectors;
    double seekWorst = 0;
    for (int i = 0; i < kSeeks; ++i) {
        const std::int32_t to = 1500 + i * 523;
        seekWorst = std::max(seekWorst, seconds(readStretch(*disc, to, 75)));
    }
    std::printf("%5d  %9.2f  %8.2f  %13.3f\n", speed, 10.0 / straight, reread, seekWorst);
}

} // namespace

int main(int argc, char **argv)
{
    if (!emulated_drive::EmulatedDrive::loaded()) {
        ::setenv("LD_PRELOAD", VINORA_EMULATED_DRIVE_LIBRARY, 1);
        ::execv("/proc/self/exe", argv);
        std::perror("vinora_drive_speed");
        return 1;
    }
    std::vector<int> speeds{1, 2, 4, 8, 16};
    if (argc > 1) {
        speeds.clear();
        for (int i = 1; i < argc; ++i)
            speeds.push_back(std::atoi(argv[i]));
    }
    std::printf("speed  x realtime  reads/sector  1 s after seek\n");
    for (const int speed : speeds)
        measure(speed);
    return 0;
}
