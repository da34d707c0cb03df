/*
 * Runs a private PulseAudio server with a null sink and records what is played into it. The
 * environment is set first, then the server is started and awaited on its socket, and only then
 * can a MonitorRecorder attach parec to the sink's monitor. parec writes into a pipe, a reader
 * thread turns the bytes into samples, and the sink function receives them on that thread.
 * Recording is such a sink, with a mutex between the reader and the test.
 */
#include "support/pulse_server.h"

#include "support/files.h"
#include "support/wait.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testkit
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string missingSoundTools()
{
    // Gives the missing names joined by commas, such as "pulseaudio, parec", or an empty string
    // when both are found.
    std::string missing;
    for (const char *tool : {"pulseaudio", "parec"}) {
        if (!findOnPath(tool))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

namespace
{

// The environment of a sound client whose server listens on the socket this returns.
std::string setClientEnvironment(const fs::path &folder)
{
    const fs::path run = folder / "run";
    // The runtime folder must exist and belong to its owner alone, as the rules for
    // XDG_RUNTIME_DIR ask.
    for (const char *sub : {"run", "home", "config"})
        fs::create_directories(folder / sub);
    ::chmod(run.c_str(), 0700);
    // PulseAudio puts its native socket at this path under XDG_RUNTIME_DIR, so server and clients
    // agree on it without further options.
    const std::string socket = (run / "pulse" / "native").string();
    const fs::path clientConfig = folder / "client.conf";
    // Without this, a client that finds no server could start one of its own. The variables set
    // below hold for the whole process, and a later call replaces them.
    writeFile(clientConfig, "autospawn = no\n");
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
    return socket;
}

} // namespace

void pointSoundAtNothing(const fs::path &folder)
{
    // The returned socket path is dropped because no server is started on it here.
    setClientEnvironment(folder);
}

PulseServer::PulseServer(const fs::path &folder, const std::string &sink)
    : m_dir(folder), m_sink(sink)
{
    // This has to come before the server starts, because the server derives its socket's place
    // from these variables.
    const std::string socket = setClientEnvironment(m_dir);

    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                 "--load=module-null-sink sink_name=" + m_sink +
                                     " norewinds=1 rate=44100 format=s16le channels=2",
                                 "--load=module-native-protocol-unix"},
        -1, (m_dir / "pulseaudio.log").string());
    // An early exit also ends the wait, so a failed start does not use up the 20 seconds. That is
    // why the result alone is not enough and exited() is asked again below.
    const bool answered = waitUntil(
        [&] {
            if (const int fd = connectUnixSocket(socket); fd >= 0) {
                ::close(fd);
                return true;
            }
            return m_server->exited();
        },
        20s);
    if (!answered || m_server->exited()) {
        m_server.reset();
        throw std::runtime_error("the private PulseAudio server did not start: " + log());
    }
}

PulseServer::~PulseServer() = default;

std::string PulseServer::log() const
{
    return readFile(m_dir / "pulseaudio.log");
}

MonitorRecorder::MonitorRecorder(const PulseServer &server, Sink sink,
                                 std::chrono::milliseconds latency, const std::string &logName)
    : m_sink(std::move(sink))
{
    const fs::path log = server.folder() / logName;
    m_parec = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "-d", server.monitor(), "--raw", "--format=s16le",
                                 "--rate=44100", "--channels=2",
                                 "--latency-msec=" + std::to_string(latency.count())},
        m_pipe.writeEnd, log.string());
    // The reader sees the pipe's end only when no write end is open, so this process must give up
    // its own before it relies on that.
    m_pipe.closeWriteEnd();
    m_thread = std::thread([this] { run(); });
    // 44100 / 10 × 4 is 17640 bytes, a tenth of a second of 16-bit stereo. Fewer bytes are
    // accepted after the wait, but none at all is a failure.
    if (!waitUntil([&] { return bytes() >= 44100 / 10 * 4 || m_parec->exited(); }, 10s) ||
        bytes() == 0) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // thread would end the program. parec goes first so that the reader's loop can finish and
        // the join return.
        m_parec.reset();
        m_thread.join();
        throw std::runtime_error("parec records nothing: " + readFile(log));
    }
}

MonitorRecorder::~MonitorRecorder()
{
    m_parec.reset(); // parec ends, and the reader sees the pipe's end
    if (m_thread.joinable())
        m_thread.join();
}

void MonitorRecorder::run()
{
    std::vector<std::uint8_t> buffer(1 << 16);
    std::vector<std::int16_t> samples;
    std::size_t carried = 0; // bytes of a sample split across reads, at the buffer's start
    for (;;) {
        const ssize_t n = ::read(m_pipe.readEnd, buffer.data() + carried, buffer.size() - carried);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // Counted before the samples are handed on, so bytes() may briefly be ahead of what the
        // sink has received.
        m_bytes += static_cast<std::uint64_t>(n);
        const std::size_t have = carried + static_cast<std::size_t>(n);
        samples.resize(have / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8));
        // The vector is reused for the next read, so the sink must copy what it wants to keep.
        m_sink(samples);
        // Of 5 bytes, 4 make two samples and the fifth moves to the front, where the next read
        // continues behind it. Moving it earlier would overwrite the first sample.
        carried = have % 2;
        if (carried)
            buffer[0] = buffer[have - 1];
    }
}

MonitorRecorder::Sink Recording::sink()
{
    // The function refers to this Recording, which must therefore outlive the recorder that calls
    // it.
    return [this](std::span<const std::int16_t> samples) {
        const std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    };
}

std::vector<std::int16_t> Recording::samples() const
{
    // The copy is made under the lock, so it stays whole while the reader goes on appending.
    const std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t Recording::frames() const
{
    const std::lock_guard lock(m_mutex);
    return m_samples.size() / 2;
}

} // namespace testkit
