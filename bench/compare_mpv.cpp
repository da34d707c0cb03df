// mpv in the comparison: `mpv --no-config --no-video --cdrom-device=IMAGE cdda://` with two
// options more, --pause (it waits for the play command like a window does) and
// --input-ipc-server (its JSON IPC, through which it is commanded and asked for its place).

#include "bench/compare_players.h"

#include "bench/monotonic_clock.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace compare
{

namespace
{

using namespace std::chrono_literals;

// The number after `"key":` in a JSON reply, when there is one.
std::optional<double> numberAfter(const std::string &json, const std::string &key)
{
    const auto at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return std::nullopt;
    const char *begin = json.c_str() + at + key.size() + 3;
    char *end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin)
        return std::nullopt;
    return value;
}

class MpvPlayer final : public PlayerUnderTest
{
public:
    explicit MpvPlayer(const Session &session)
    {
        const std::string socketPath = (session.folder() / "mpv.socket").string();
        ::unlink(socketPath.c_str());
        m_child = std::make_unique<ChildProcess>(
            std::vector<std::string>{"mpv", "--no-config", "--no-video",
                                     "--cdrom-device=" + session.image().sheet.string(), "--pause",
                                     "--input-ipc-server=" + socketPath, "cdda://"},
            -1, session.logPath("mpv.log"));
        const auto until = std::chrono::steady_clock::now() + 20s;
        while ((m_socket = connectUnixSocket(socketPath)) < 0) {
            if (m_child->exited() || std::chrono::steady_clock::now() > until)
                throw std::runtime_error("mpv did not start (see mpv.log)");
            std::this_thread::sleep_for(5ms);
        }
        m_replies = std::make_unique<LineReader>(::dup(m_socket));
    }
    ~MpvPlayer() override
    {
        m_replies.reset();
        ::close(m_socket);
        m_child.reset();
    }
    MpvPlayer(const MpvPlayer &) = delete;
    MpvPlayer &operator=(const MpvPlayer &) = delete;

    std::string name() const override { return "mpv"; }
    pid_t pid() const override { return m_child->pid(); }

    void waitReady() override
    {
        // The audio output is open once it has a name.
        const auto until = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            const auto reply = request(R"("get_property", "current-ao")");
            if (reply && reply->find("\"error\":\"success\"") != std::string::npos)
                return;
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("mpv never opened its audio output");
            std::this_thread::sleep_for(20ms);
        }
    }

    std::int64_t play() override { return command(R"("set_property", "pause", false)"); }
    std::int64_t pause() override { return command(R"("set_property", "pause", true)"); }
    // mpv's cdda:// stream has a chapter a track.
    std::int64_t nextTrack() override { return command(R"("add", "chapter", 1)"); }
    std::int64_t seek(int seconds) override
    {
        return command(R"("seek", )" + std::to_string(seconds) + R"(, "absolute")");
    }

    void samplePosition() override
    {
        const std::int64_t asked = bench::monotonicNanoseconds();
        const auto reply = request(R"("get_property", "time-pos")");
        const std::int64_t answered = bench::monotonicNanoseconds();
        if (const auto seconds = reply ? numberAfter(*reply, "data") : std::nullopt)
            m_samples.push_back({asked + (answered - asked) / 2, *seconds, std::nullopt});
    }

    std::vector<PositionSample> positions(std::int64_t from, std::int64_t to) const override
    {
        std::vector<PositionSample> out;
        for (const PositionSample &s : m_samples)
            if (s.at >= from && s.at < to)
                out.push_back(s);
        return out;
    }

    ExitUsage quit() override
    {
        send(R"("quit")", 0);
        const auto usage = waitForExit(m_child->pid(), 10s);
        if (!usage)
            throw std::runtime_error("mpv did not end");
        return *usage;
    }

    std::vector<std::string> problems() const override { return m_problems; }

private:
    void send(const std::string &arguments, int id)
    {
        const std::string line =
            "{\"command\": [" + arguments + "], \"request_id\": " + std::to_string(id) + "}\n";
        if (::write(m_socket, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("cannot send a command to mpv");
    }
    std::optional<std::string> request(const std::string &arguments)
    {
        const int id = ++m_lastId;
        send(arguments, id);
        const auto reply = m_replies->waitFor(
            [id](const std::string &text) { return numberAfter(text, "request_id") == id; }, 5s);
        if (!reply)
            return std::nullopt;
        return reply->text;
    }
    std::int64_t command(const std::string &arguments)
    {
        const std::int64_t at = bench::monotonicNanoseconds();
        const auto reply = request(arguments);
        if (!reply || reply->find("\"error\":\"success\"") == std::string::npos)
            m_problems.push_back("[" + arguments + "]: " + reply.value_or("no answer"));
        return at;
    }

    std::unique_ptr<ChildProcess> m_child;
    int m_socket = -1;
    std::unique_ptr<LineReader> m_replies;
    int m_lastId = 0;
    std::vector<PositionSample> m_samples;
    std::vector<std::string> m_problems;
};

} // namespace

std::unique_ptr<PlayerUnderTest> startMpv(const Session &session)
{
    return std::make_unique<MpvPlayer>(session);
}

} // namespace compare
