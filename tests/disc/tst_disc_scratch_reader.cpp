// The drive path's reader of scratched discs on a drive of the test's own: each failing command
// moves a clock the test owns, so what a scratch costs is exact, whatever the machine.

#include "cdaudio/disc/disc_scratch_reader.h"
#include "cdaudio/time_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using cdaudio::ScratchReader;
using namespace std::chrono_literals;

namespace
{

// A drive whose command fails, at a cost on the clock, when any of its sectors is bad; a flaky
// sector fails its first tries only. A good sector holds its own place in every byte's low bits.
struct TestDrive {
    std::set<std::int32_t> bad;
    std::map<std::int32_t, int> flaky; // sector -> failures left
    std::chrono::milliseconds failCost{200};
    ScratchReader::Clock::time_point now{};
    int commands = 0;
    int failed = 0;

    bool command(std::int32_t lba, int count, std::uint8_t *out)
    {
        ++commands;
        bool fails = false;
        for (std::int32_t s = lba; s < lba + count; ++s) {
            if (bad.count(s) != 0)
                fails = true;
            if (auto f = flaky.find(s); f != flaky.end() && f->second > 0) {
                --f->second;
                fails = true;
            }
        }
        if (fails) {
            now += failCost;
            ++failed;
            return false;
        }
        for (int i = 0; i < count; ++i)
            std::fill_n(out + static_cast<std::size_t>(i) * cdaudio::kBytesPerSector,
                        cdaudio::kBytesPerSector, static_cast<std::uint8_t>((lba + i) | 1));
        return true;
    }

    ScratchReader reader()
    {
        return ScratchReader(
            [this](std::int32_t l, int n, std::uint8_t *o) { return command(l, n, o); }, 1000ms,
            [this] { return now; });
    }
};

std::set<std::int32_t> range(std::int32_t from, int count)
{
    std::set<std::int32_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(from + i);
    return out;
}

// Reads [0, sectors) in blocks of `block`, as the engine does; the silent sectors.
std::set<std::int32_t> readAll(ScratchReader &reader, int sectors, int block, int &counted)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block) * cdaudio::kBytesPerSector);
    std::set<std::int32_t> silent;
    counted = 0;
    for (int at = 0; at < sectors; at += block) {
        const int n = std::min(block, sectors - at);
        counted += reader.read(at, n, buffer.data());
        for (int i = 0; i < n; ++i) {
            const std::uint8_t first =
                buffer[static_cast<std::size_t>(i) * cdaudio::kBytesPerSector];
            if (first == 0)
                silent.insert(at + i);
            else
                EXPECT_EQ(first, static_cast<std::uint8_t>((at + i) | 1)) << "sector " << at + i;
        }
    }
    return silent;
}

struct Row {
    const char *name;
    std::set<std::int32_t> bad;
    std::chrono::milliseconds failCost;
    int block;
    int maxFailed; // failed commands the budget allows
    int maxSilent; // sectors given up
};

class ScratchCost : public ::testing::TestWithParam<Row>
{
};

TEST_P(ScratchCost, IsBoundedInTimeAndSilencesTheScratchCountedRight)
{
    const Row &row = GetParam();
    TestDrive drive;
    drive.bad = row.bad;
    drive.failCost = row.failCost;
    ScratchReader reader = drive.reader();
    int counted = 0;
    const std::set<std::int32_t> silent = readAll(reader, 200, row.block, counted);
    EXPECT_TRUE(std::includes(silent.begin(), silent.end(), row.bad.begin(), row.bad.end()));
    EXPECT_EQ(counted, static_cast<int>(silent.size()));
    EXPECT_LE(static_cast<int>(silent.size()), row.maxSilent);
    EXPECT_LE(drive.failed, row.maxFailed);
    for (const std::int32_t s : silent)
        EXPECT_TRUE(reader.givenUp(s)) << s;
    // Given-up sectors read as silence from then on without a command that fails.
    const int failedBefore = drive.failed;
    readAll(reader, 200, row.block, counted);
    EXPECT_EQ(drive.failed, failedBefore);
    EXPECT_EQ(counted, static_cast<int>(silent.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Scratches, ScratchCost,
    ::testing::Values(Row{"NoScratch", {}, 200ms, 25, 0, 0},
                      // About a second of failed commands: the first, then four more tries.
                      Row{"ThreeSectorsAt200ms", range(60, 3), 200ms, 25, 5, 25},
                      // One failed command spends the budget: the command's sectors go silent.
                      Row{"ThreeSectorsAt2s", range(60, 3), 2000ms, 25, 1, 25},
                      Row{"ThreeSectorsAt2sSmallBlocks", range(60, 3), 2000ms, 4, 2, 8},
                      // Failing fast (a drive going away): five tries, not a second of them.
                      Row{"EverythingFailsAtOnce", range(0, 200), 0ms, 25, 6 * 8, 200}),
    [](const ::testing::TestParamInfo<Row> &row) { return std::string(row.param.name); });

TEST(ScratchReader, AFlakySectorIsReadOnAnotherTry)
{
    TestDrive drive;
    drive.flaky[30] = 2;
    ScratchReader reader = drive.reader();
    int counted = 0;
    EXPECT_TRUE(readAll(reader, 100, 25, counted).empty());
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(drive.failed, 2);
}

TEST(ScratchReader, ANewDiscIsReadAfresh)
{
    TestDrive drive;
    drive.bad = range(10, 2);
    ScratchReader reader = drive.reader();
    int counted = 0;
    readAll(reader, 50, 25, counted);
    ASSERT_TRUE(reader.givenUp(10));
    drive.bad.clear();
    reader.forget();
    EXPECT_TRUE(readAll(reader, 50, 25, counted).empty());
    EXPECT_EQ(counted, 0);
}

} // namespace
