// The drive path's reader of scratched discs on a drive of the test's own: each failing command
// moves a clock the test owns, so what a scratch costs is exact, whatever the machine: which
// sectors go silent (the scratch's own and no more while the budget lasts) and how many failed
// commands it takes to find them.

#include "cdaudio/disc/disc_scratch_reader.h"
#include "cdaudio/disc/disc_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using cdaudio::ScratchReader;
using namespace std::chrono_literals;

namespace
{

// A drive whose command fails, at a cost on the clock, at its first bad sector, which it names
// unless told not to; a flaky sector fails its first tries only. A good sector holds its own
// place in every byte's low bits. The disc's audio ends at `sectors`.
struct TestDrive {
    std::set<std::int32_t> bad;
    std::map<std::int32_t, int> flaky; // sector -> failures left
    std::chrono::milliseconds failCost{200};
    bool namesSector = true;
    std::int32_t sectors = 200;
    ScratchReader::Clock::time_point now{};
    int commands = 0;
    int failed = 0;

    ScratchReader::Outcome command(std::int32_t lba, int count, std::uint8_t *out)
    {
        ++commands;
        EXPECT_GE(lba, 0);
        EXPECT_LE(lba + count, sectors) << "read past the audio";
        for (std::int32_t s = lba; s < lba + count; ++s) {
            bool fails = bad.count(s) != 0;
            if (auto f = flaky.find(s); f != flaky.end() && f->second > 0) {
                --f->second;
                fails = true;
            }
            if (fails) {
                now += failCost;
                ++failed;
                return {false, namesSector ? s : -1};
            }
        }
        for (int i = 0; i < count; ++i)
            std::fill_n(out + static_cast<std::size_t>(i) * cdaudio::kBytesPerSector,
                        cdaudio::kBytesPerSector, static_cast<std::uint8_t>((lba + i) | 1));
        return {true, -1};
    }

    ScratchReader reader()
    {
        return ScratchReader(
            [this](std::int32_t l, int n, std::uint8_t *o) { return command(l, n, o); },
            [this](std::int32_t) { return sectors; }, 3000ms, [this] { return now; });
    }
};

std::set<std::int32_t> range(std::int32_t from, int count)
{
    std::set<std::int32_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(from + i);
    return out;
}

std::set<std::int32_t> operator+(std::set<std::int32_t> a, const std::set<std::int32_t> &b)
{
    a.insert(b.begin(), b.end());
    return a;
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
    bool namesSector;
    std::int32_t sectors; // of the disc, all read in order
    int block;
    int failed;                    // failed commands the scratches cost
    std::set<std::int32_t> silent; // the sectors given up
};

class ScratchCost : public ::testing::TestWithParam<Row>
{
};

TEST_P(ScratchCost, SilencesTheScratchAndNoMoreAtAKnownCost)
{
    const Row &row = GetParam();
    TestDrive drive;
    drive.bad = row.bad;
    drive.failCost = row.failCost;
    drive.namesSector = row.namesSector;
    drive.sectors = row.sectors;
    ScratchReader reader = drive.reader();
    int counted = 0;
    const std::set<std::int32_t> silent = readAll(reader, row.sectors, row.block, counted);
    EXPECT_EQ(silent, row.silent) << "given up " << silent.size() << " up to "
                                  << (silent.empty() ? -1 : *silent.rbegin());
    EXPECT_EQ(counted, static_cast<int>(silent.size()));
    EXPECT_EQ(drive.failed, row.failed);
    for (const std::int32_t s : silent)
        EXPECT_TRUE(reader.givenUp(s)) << s;
    // Given-up sectors read as silence from then on without a command that fails.
    const int failedBefore = drive.failed;
    readAll(reader, row.sectors, row.block, counted);
    EXPECT_EQ(drive.failed, failedBefore);
    EXPECT_EQ(counted, static_cast<int>(silent.size()));
}

// Costs: the command that meets the scratch, its first sector again while the stretch has spent
// less than a second, and the sector going back from the probe a second past it that fails;
// then tries of that one while under a second. A drive that does not name the sector costs the
// first sector's own failure besides.
INSTANTIATE_TEST_SUITE_P(
    Scratches, ScratchCost,
    ::testing::Values(
        Row{"NoScratch", {}, 200ms, true, 200, 25, 0, {}},
        Row{"ThreeSectorsAt200ms", range(60, 3), 200ms, true, 200, 25, 1 + 4 + 1, range(60, 3)},
        Row{"ThreeSectorsAt200msNotNamed", range(60, 3), 200ms, false, 200, 25, 1 + 4 + 1,
            range(60, 3)},
        // One failed command spends a second: no tries again.
        Row{"ThreeSectorsAt2s", range(60, 3), 2000ms, true, 200, 25, 2, range(60, 3)},
        Row{"ThreeSectorsAt2sSmallBlocks", range(60, 3), 2000ms, true, 200, 4, 2, range(60, 3)},
        // Found by itself, the first sector spends the budget: the rest of its command goes too.
        Row{"ThreeSectorsAt2sNotNamed", range(60, 3), 2000ms, false, 200, 25, 2, range(60, 15)},
        // The scratch of 50 sectors, a second for each failed read, read as the engine does.
        Row{"FiftySectorsAt1s", range(300, 50), 1000ms, true, 500, 4, 2, range(300, 50)},
        Row{"FiftySectorsAt1sNotNamed", range(300, 50), 1000ms, false, 500, 4, 3, range(300, 50)},
        // Two scratches, each found on its own; two less than a probe apart are one.
        Row{"TwoScratches", range(60, 3) + range(200, 2), 1000ms, true, 400, 25, 4,
            range(60, 3) + range(200, 2)},
        Row{"TwoScratchesCloseTogether", range(60, 3) + range(100, 2), 1000ms, true, 400, 25, 2,
            range(60, 42)},
        // Probes past it at 75, 225 (bad) and 525 sectors (good), halving to 475 (bad) and 550
        // (good), going back from 549 to 499; each tried while under a second.
        Row{"FourHundredSectorsAt100ms", range(100, 400), 100ms, true, 1000, 25, 1 + 4 + 2 + 1 + 2,
            range(100, 400)},
        // The budget is spent after the probe at 325: the sectors up to it go, and the command
        // after it that fails takes as many sectors after it as went before (to 575).
        Row{"FourHundredSectorsAt1s", range(100, 400), 1000ms, true, 1000, 25, 4, range(100, 476)},
        // Failing fast (a drive going away): bounded in commands, not in time.
        Row{"EverythingFailsAtOnce", range(0, 200), 0ms, true, 200, 25, 1 + 4 + 2, range(0, 200)},
        Row{"EverythingFailsAtOnceNotNamed", range(0, 200), 0ms, false, 200, 25, 1 + 5 + 2,
            range(0, 200)}),
    [](const ::testing::TestParamInfo<Row> &row) { return std::string(row.param.name); });

// The sectors of [from, from + count) read as `drive` serves them, and those that are silent.
struct Sectors {
    std::set<std::int32_t> read;
    std::set<std::int32_t> silent;
};

Sectors operator+(Sectors a, const Sectors &b)
{
    return {a.read + b.read, a.silent + b.silent};
}

Sectors readSome(ScratchReader &reader, std::int32_t from, int count, bool ahead)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * cdaudio::kBytesPerSector);
    reader.read(from, count, buffer.data(), ahead);
    Sectors got;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t first = buffer[static_cast<std::size_t>(i) * cdaudio::kBytesPerSector];
        if (first == 0)
            got.silent.insert(from + i);
        else if (first == static_cast<std::uint8_t>((from + i) | 1))
            got.read.insert(from + i);
    }
    return got;
}

// Paranoia's reads ahead meet the scratch of 50 sectors (300 to 349) while the engine plays far
// before it: one failed command then, the other only once the stretch is to be played.
class StretchMetAhead : public ::testing::TestWithParam<bool>
{
};

TEST_P(StretchMetAhead, CostsOneFailedCommandAheadAndTheOtherWhenSettled)
{
    const bool bySettle = GetParam();
    TestDrive drive;
    drive.bad = range(300, 50);
    drive.failCost = 1000ms;
    drive.sectors = 500;
    ScratchReader reader = drive.reader();

    Sectors ahead = readSome(reader, 293, 25, true);
    EXPECT_EQ(drive.failed, 1);
    EXPECT_EQ(ahead.read, range(293, 7));
    EXPECT_EQ(ahead.silent, range(300, 18));
    // The rest of the way to the first probe comes silent without a command; past it, read.
    const int commands = drive.commands;
    ahead = readSome(reader, 318, 57, true);
    EXPECT_EQ(drive.commands, commands);
    EXPECT_EQ(ahead.silent, range(318, 57));
    ahead = readSome(reader, 375, 25, true);
    EXPECT_EQ(ahead.read, range(375, 25));
    EXPECT_EQ(drive.failed, 1);
    EXPECT_TRUE(reader.givenUp(300));
    EXPECT_FALSE(reader.givenUp(301)) << "not known yet";

    Sectors played;
    if (bySettle) {
        reader.settle(320);
        played = readSome(reader, 300, 75, false);
    } else {
        played = readSome(reader, 296, 8, false) + readSome(reader, 304, 71, false);
    }
    EXPECT_EQ(drive.failed, 2);
    EXPECT_EQ(played.silent, range(300, 50));
    EXPECT_EQ(played.read, range(350, 25) + (bySettle ? range(0, 0) : range(296, 4)));
    for (std::int32_t s = 290; s < 400; ++s) {
        EXPECT_EQ(reader.givenUp(s), s >= 300 && s < 350) << s;
        EXPECT_EQ(reader.handedSilent(s), s >= 350 && s < 375) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Settled, StretchMetAhead, ::testing::Values(true, false),
                         [](const auto &row) { return row.param ? "BySettle" : "ByAPlayedRead"; });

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
