/*
 * Finds the cost of a names lookup by running short player sessions with lookups on and off in
 * turn, then the helper alone against an empty cache. sessionPeakKiB() sets the session's lookup
 * switch before it starts a player, and measureNames() leaves that switch on at its end.
 * printNames() reduces the collected runs to medians.
 */
#include "bench/compare_names.h"

#include "bench/compare_measure.h"
#include "bench/compare_players.h"
#include "bench/compare_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace compare
{

namespace
{

using namespace std::chrono_literals;

// Long enough for the names and the cover, a second apart, and the helper's end.
constexpr auto kLookupTime = 4s;

// The peak comes from the usage quit() returns, so it covers the player's whole life, start-up
// included. Nothing is played; the wait is the same with lookups off, so the two sessions differ
// in the lookup alone.
double sessionPeakKiB(const Session &session, const std::string &platform, bool lookup)
{
    session.forgetNames();
    session.useLookup(lookup);
    auto vinora = startVinora(session, platform);
    vinora->waitReady();
    std::this_thread::sleep_for(kLookupTime);
    return static_cast<double>(vinora->quit().maxRssKiB);
}

} // namespace

NamesFigures measureNames(const Session &session, const std::string &platform, int runs)
{
    NamesFigures f;
    const char *helper = std::getenv("VINORA_NAMES_HELPER");
    // Unless the environment names the helper, it is found from this program's own path:
    // /opt/v/bin/vinora_compare leads to /opt/v/lib/vinora/vinora-names.
    const std::string program =
        helper ? helper
               : (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                  "lib" / "vinora" / "vinora-names")
                     .string();
    for (int i = 0; i < runs; ++i) {
        f.withKiB.push_back(sessionPeakKiB(session, platform, true));
        f.withoutKiB.push_back(sessionPeakKiB(session, platform, false));

        const std::filesystem::path cache = session.folder() / "helper-cache";
        // Cleared in each round, so the helper can't answer from what the last one stored; a
        // folder that isn't there yet is no error.
        std::filesystem::remove_all(cache);
        std::vector<std::string> argv = session.helperCall(cache);
        argv.insert(argv.begin(), program);
        ChildProcess child(argv, -1, session.logPath("vinora-names.log"));
        const auto usage = waitForExit(child.pid(), 30s);
        if (!usage) {
            f.problems.push_back("the names helper did not end within 30 s");
            // The two memory figures of this round stay, so the helper's lists can be shorter than
            // the player's.
            continue;
        }
        f.helperKiB.push_back(static_cast<double>(usage->maxRssKiB));
        f.helperCpuMs.push_back((usage->userSeconds + usage->systemSeconds) * 1000);
    }
    // The last session ran with lookups off; the caller goes on with them on.
    session.useLookup(true);
    return f;
}

void printNames(const NamesFigures &f)
{
    if (f.withKiB.empty() || f.withoutKiB.empty())
        return;
    // The difference printed is between the two medians, not a median of differences: 61440 and
    // 59392 KiB print as 60.0, 58.0 and +2.00 MiB.
    const double with = median(f.withKiB), without = median(f.withoutKiB);
    std::printf("\nNames lookup (median of %zu runs):\n", f.withKiB.size());
    std::printf("   the player's peak memory (ru_maxrss): %.1f MiB with a lookup, %.1f MiB with "
                "Online=0, %+.2f MiB\n",
                with / 1024, without / 1024, (with - without) / 1024);
    if (!f.helperKiB.empty())
        std::printf(
            "   the names helper per lookup (names and cover): peak %.1f MiB, CPU %.0f ms\n",
            median(f.helperKiB) / 1024, median(f.helperCpuMs));
    for (const std::string &problem : f.problems)
        std::printf("   problem: %s\n", problem.c_str());
}

} // namespace compare
