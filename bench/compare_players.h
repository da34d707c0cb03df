#pragma once
// The programs compared, behind one interface so that every figure is taken the same way for
// each: Vinora (through vinora_measure, the real window with a stand-in for the user) and mpv
// playing the same image through its cdda:// stream, driven over its JSON IPC socket.
//
// Places are seconds from the start of track 1, which starts the generated disc (sector 0),
// so Vinora's track places and mpv's stream times both read as disc places. Times are
// monotonic nanoseconds (bench/monotonic_clock.h). Control thread only.

#include "bench/compare_process.h"
#include "bench/compare_session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace compare
{

struct PositionSample {
    std::int64_t at = 0;
    double seconds = 0;              // the place the player reports, to its finest unit
    std::optional<int> labelSeconds; // what the window's time label shows (Vinora)
};

class PlayerUnderTest
{
public:
    virtual ~PlayerUnderTest() = default;

    virtual std::string name() const = 0;
    virtual pid_t pid() const = 0;
    // Until the player can play: Vinora's window shown with the disc read and its poll
    // running, stopped; mpv's disc loaded and its audio output open, paused.
    virtual void waitReady() = 0;
    // Each gives the command and returns the time it was given.
    virtual std::int64_t play() = 0; // from stopped (Vinora) or paused (mpv); and to resume
    virtual std::int64_t pause() = 0;
    virtual std::int64_t seek(int seconds) = 0;
    virtual std::int64_t nextTrack() = 0;
    // Commands only Vinora's window has: its control's Next button and a track button. Nothing
    // when the player has none.
    virtual std::optional<std::int64_t> controlNext() { return std::nullopt; }
    virtual std::optional<std::int64_t> trackButton(int /*track*/) { return std::nullopt; }
    // Called about once a second while playing: a player that has to be asked for its place is
    // asked now (Vinora's poll reports by itself).
    virtual void samplePosition() = 0;
    virtual std::vector<PositionSample> positions(std::int64_t from, std::int64_t to) const = 0;
    // Ends the player as its user would and returns its whole-life use of the machine.
    virtual ExitUsage quit() = 0;
    // What went wrong along the way (message boxes, refused commands); empty when all went well.
    virtual std::vector<std::string> problems() const = 0;
};

// Each throws std::runtime_error when the player does not start.
// `platform`: the Qt display platform of Vinora's window, "offscreen" or "xcb".
std::unique_ptr<PlayerUnderTest> startVinora(const Session &session, const std::string &platform);
std::unique_ptr<PlayerUnderTest> startMpv(const Session &session);

// "M:SS" as seconds; nothing for any other text.
std::optional<int> clockTextSeconds(const std::string &text);

} // namespace compare
