// vinora_compare: Vinora against its peers on one machine in one run: mpv for playing a disc,
// a minimal Qt Widgets program for starting up. It makes everything it needs itself (a
// generated disc image, a private PulseAudio server with a null sink, parec recording the
// sink, an Xvfb display) and removes it at the end.
//
//   vinora_compare --help    lists the options (usage() below)
//
// Needs pulseaudio and parec (Debian: pulseaudio, pulseaudio-utils) and mpv; Xvfb (xvfb) for
// the start-up on X11.

#include "bench/compare_names.h"
#include "bench/compare_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{

struct Options {
    double seconds = 60;
    int runs = 5;
    std::string platform = "offscreen";
    bool mpv = true;
    bool keep = false;
    bool lookup = false;
    std::string only; // "startup" or "names": that part alone
};

[[noreturn]] void usage(std::FILE *to, int status)
{
    std::fputs(
        "usage: vinora_compare [--seconds S] [--runs N] [--platform offscreen|xcb] [--no-mpv] "
        "[--keep] [--lookup] [--only startup|names]\n"
        "  --seconds S   play over which each player's place is compared with the sink's\n"
        "                (default 60); CPU is measured over S/2 and idle over S/6, 10 s at\n"
        "                least, and once more on a copy of the disc with every track flagged\n"
        "                for pre-emphasis; the whole run takes about 4.2 S + 30 s\n"
        "  --runs N      start-up runs of each program on each display platform (default 5)\n"
        "  --platform P  Vinora's display platform while it plays (default offscreen)\n"
        "  --no-mpv      measure Vinora alone\n"
        "  --keep        leave the scratch folder (logs, image) in /tmp\n"
        "  --lookup      Vinora looks the disc's names and cover up from a stand-in web\n"
        "                service on 127.0.0.1, afresh at every start (default: lookups off),\n"
        "                and the lookup's cost is measured: the player's peak memory with one\n"
        "                and without, the names helper's peak and CPU per lookup\n",
        to);
    std::exit(status);
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            o.seconds = std::atof(argv[++i]);
        else if (arg == "--runs" && hasValue)
            o.runs = std::atoi(argv[++i]);
        else if (arg == "--platform" && hasValue)
            o.platform = argv[++i];
        else if (arg == "--no-mpv")
            o.mpv = false;
        else if (arg == "--keep")
            o.keep = true;
        else if (arg == "--lookup")
            o.lookup = true;
        else if (arg == "--only" && hasValue)
            o.only = argv[++i];
        else if (arg == "--help" || arg == "-h")
            usage(stdout, 0);
        else
            usage(stderr, 2);
    }
    if (o.seconds < 5 || o.runs < 1 || (o.platform != "offscreen" && o.platform != "xcb") ||
        (!o.only.empty() && o.only != "startup" && o.only != "names"))
        usage(stderr, 2);
    if (o.only == "names")
        o.lookup = true;
    return o;
}

void progress(const char *what)
{
    std::fprintf(stderr, "vinora_compare: %s\n", what);
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    for (const char *tool : {"pulseaudio", "parec"}) {
        if (!testkit::findOnPath(tool)) {
            std::fprintf(stderr, "vinora_compare: %s is not installed\n", tool);
            return 1;
        }
    }
    const bool mpv = options.mpv && testkit::findOnPath("mpv");
    if (options.mpv && !mpv)
        progress("mpv is not installed: Vinora alone");

    try {
        compare::Timing timing;
        timing.positionSeconds = options.seconds;
        timing.cpuSeconds = std::max(10.0, options.seconds / 2);
        timing.idleSeconds = std::max(10.0, options.seconds / 6);
        // Track 1 holds the whole play and the seeks, each far from the place before it.
        const int first = std::max(240, static_cast<int>(2 * options.seconds) + 60);
        timing.seekTargets = {first * 7 / 8, first / 8, first / 2};

        compare::Session::Options sessionOptions;
        sessionOptions.firstTrackSeconds = first;
        sessionOptions.keep = options.keep;
        sessionOptions.lookup = options.lookup;
        progress("making the disc image and starting the servers");
        compare::Session session(sessionOptions);
        if (options.keep)
            std::fprintf(stderr, "vinora_compare: scratch folder %s\n", session.folder().c_str());
        for (const auto &track : session.image().layout.tracks)
            timing.trackStarts.push_back(std::int64_t{track.start} * discimage::kFramesPerSector);
        if (options.platform == "xcb" && !session.display())
            throw std::runtime_error("--platform xcb needs Xvfb (Debian: xvfb)");

        compare::Report report;
        const int minutes = (first + session.sessionOptions().otherTracks * 30) / 60;
        report.disc = std::to_string(1 + session.sessionOptions().otherTracks) + " tracks, " +
                      std::to_string(minutes) + " min, cue/bin" +
                      (options.lookup ? ", names looked up" : "");
        report.platform = options.platform;
        report.timing = timing;

        if (options.only == "names") {
            progress("Vinora with a names lookup and without, and the names helper alone");
            compare::printNames(compare::measureNames(session, options.platform, options.runs));
            return 0;
        }
        progress("start-up runs");
        report.startup.push_back(compare::measureStartup(session, "offscreen", options.runs));
        if (session.display())
            report.startup.push_back(compare::measureStartup(session, "xcb", options.runs));
        if (options.only == "startup") {
            compare::printReport(report);
            return 0;
        }

        progress("Vinora: stopped, then playing");
        {
            session.forgetNames();
            auto vinora = compare::startVinora(session, options.platform);
            report.vinora = compare::measurePlayer(*vinora, session, timing);
        }
        progress("Vinora: playing the same disc with every track flagged for pre-emphasis");
        {
            session.useFlaggedDisc(true);
            auto vinora = compare::startVinora(session, options.platform);
            report.vinoraFlagged = compare::measurePlayingCpu(*vinora, session, timing);
            session.useFlaggedDisc(false);
        }
        compare::NamesFigures names;
        if (options.lookup) {
            progress("Vinora with a names lookup and without, and the names helper alone");
            names = compare::measureNames(session, options.platform, options.runs);
        }
        if (mpv) {
            progress("mpv: paused, then playing");
            auto peer = compare::startMpv(session);
            report.mpv = compare::measurePlayer(*peer, session, timing);
        }
        compare::printReport(report);
        compare::printNames(names);
        if (options.lookup)
            std::printf("\nThe stand-in web service had %zu requests.\n", session.nameRequests());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vinora_compare: %s\n", e.what());
        return 1;
    }
    return 0;
}
