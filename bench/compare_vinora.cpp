// Vinora in the comparison: vinora_measure (bench/measure_window.cpp) as a child, commands
// through a FIFO, events from its standard output.

#include "bench/compare_players.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace compare
{

namespace
{

using namespace std::chrono_literals;

constexpr int kPlaying = 2; // control::mpPlaying

class VinoraPlayer final : public PlayerUnderTest
{
public:
    VinoraPlayer(const Session &session, const std::string &platform)
    {
        const std::string fifo = (session.folder() / "vinora-commands").string();
        ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make " + fifo);
        // Read and write: opening never waits for the reader, and the reader sees the end of
        // the commands only when this end closes.
        m_commands = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (m_commands < 0)
            throw std::runtime_error("cannot open " + fifo);
        session.useQtPlatform(platform);
        Pipe out;
        m_child = std::make_unique<ChildProcess>(
            std::vector<std::string>{"vinora_measure", "--commands", fifo}, out.writeEnd,
            session.logPath("vinora.log"));
        out.closeWriteEnd();
        m_events = std::make_unique<LineReader>(::dup(out.readEnd));
    }
    ~VinoraPlayer() override
    {
        ::close(m_commands);
        m_child.reset();
        m_events.reset();
    }
    VinoraPlayer(const VinoraPlayer &) = delete;
    VinoraPlayer &operator=(const VinoraPlayer &) = delete;

    std::string name() const override { return "Vinora"; }
    pid_t pid() const override { return m_child->pid(); }

    void waitReady() override
    {
        if (!m_events->waitForPrefix("shown ", 30s))
            throw std::runtime_error("Vinora's window never showed");
        // The poll's first tick shows the disc read and the window stopped on track 1.
        if (!m_events->waitForPrefix("tick ", 5s))
            throw std::runtime_error("Vinora's poll does not run (no disc?)");
    }

    std::int64_t play() override { return command("play", "play"); }
    std::int64_t pause() override { return command("pause", "pause"); }
    std::int64_t nextTrack() override { return command("next", "next"); }
    std::optional<std::int64_t> controlNext() override
    {
        return command("control-next", "control-next");
    }
    std::optional<std::int64_t> trackButton(int track) override
    {
        return command("track " + std::to_string(track), "track");
    }
    std::int64_t seek(int seconds) override
    {
        return command("seek " + std::to_string(seconds), "seek");
    }
    void samplePosition() override {}

    std::vector<PositionSample> positions(std::int64_t from, std::int64_t to) const override
    {
        std::vector<PositionSample> out;
        for (const LineReader::Line &line : m_events->lines()) {
            // tick T M:SS TRACK MIN SEC FRAME MODE
            const auto w = words(line.text);
            if (w.size() != 8 || w[0] != "tick")
                continue;
            const std::int64_t at = std::stoll(w[1]);
            if (at < from || at >= to || std::stoi(w[7]) != kPlaying || w[3] != "1")
                continue;
            const double seconds = std::stoi(w[4]) * 60 + std::stoi(w[5]) + std::stoi(w[6]) / 75.0;
            out.push_back({at, seconds, clockTextSeconds(w[2])});
        }
        return out;
    }

    ExitUsage quit() override
    {
        send("quit");
        const auto usage = waitForExit(m_child->pid(), 10s);
        if (!usage)
            throw std::runtime_error("Vinora did not end");
        return *usage;
    }

    std::vector<std::string> problems() const override
    {
        std::vector<std::string> out;
        for (const LineReader::Line &line : m_events->lines())
            if (line.text.rfind("error ", 0) == 0)
                out.push_back(line.text.substr(6));
        return out;
    }

private:
    void send(const std::string &text)
    {
        const std::string line = text + "\n";
        if (::write(m_commands, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("cannot send a command to Vinora");
    }
    // The time the window began to handle it.
    std::int64_t command(const std::string &text, const std::string &reply)
    {
        send(text);
        const auto done = m_events->waitForPrefix(reply + " ", 10s);
        if (!done)
            throw std::runtime_error("Vinora did not answer " + text);
        return std::stoll(words(done->text).at(1));
    }

    int m_commands = -1;
    std::unique_ptr<ChildProcess> m_child;
    std::unique_ptr<LineReader> m_events;
};

} // namespace

std::unique_ptr<PlayerUnderTest> startVinora(const Session &session, const std::string &platform)
{
    return std::make_unique<VinoraPlayer>(session, platform);
}

std::optional<int> clockTextSeconds(const std::string &text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || text.size() != colon + 3)
        return std::nullopt;
    int minutes = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        minutes = minutes * 10 + (text[i] - '0');
    }
    const char tens = text[colon + 1];
    const char units = text[colon + 2];
    if (tens < '0' || tens > '5' || units < '0' || units > '9')
        return std::nullopt;
    return minutes * 60 + (tens - '0') * 10 + (units - '0');
}

} // namespace compare
