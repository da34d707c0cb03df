#include "bench/soak_pulse.h"

#include "bench/compare_process.h"
#include "reliability/poll_until.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace soak
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

std::string fileText(const fs::path &path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

bool soundToolsInstalled(std::string &missing)
{
    missing.clear();
    for (const char *tool : {"pulseaudio", "parec"}) {
        if (!enginetest::findOnPath(tool))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing.empty();
}

PrivateServer::PrivateServer()
{
    char pattern[] = "/tmp/vinora-soak-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder in /tmp");
    m_dir = pattern;
    const fs::path run = m_dir / "run";
    for (const char *sub : {"run", "home", "config"})
        fs::create_directory(m_dir / sub);
    ::chmod(run.c_str(), 0700);
    const std::string socket = (run / "pulse" / "native").string();
    const fs::path clientConfig = m_dir / "client.conf";
    std::ofstream(clientConfig) << "autospawn = no\n";
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("HOME", (m_dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);

    const fs::path log = m_dir / "pulseaudio.log";
    m_server = std::make_unique<enginetest::ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
            "--load=module-null-sink sink_name=vinora_soak norewinds=1 rate=44100 "
            "format=s16le channels=2",
            "--load=module-native-protocol-unix"},
        -1, log.string());
    if (!reliability::pollUntil(20s,
                                [&] {
                                    if (const int fd = compare::connectUnixSocket(socket);
                                        fd >= 0) {
                                        ::close(fd);
                                        return true;
                                    }
                                    return m_server->exited();
                                }) ||
        m_server->exited()) {
        const std::string text = fileText(log);
        m_server.reset();
        fs::remove_all(m_dir);
        throw std::runtime_error("the private PulseAudio server did not start: " + text);
    }
}

PrivateServer::~PrivateServer()
{
    m_server.reset();
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

MonitorRecorder::MonitorRecorder(const PrivateServer &server, Sink sink) : m_sink(std::move(sink))
{
    const fs::path log = server.folder() / "parec.log";
    m_parec = std::make_unique<enginetest::ChildProcess>(
        std::vector<std::string>{"parec", "-d", server.monitor(), "--raw", "--format=s16le",
                                 "--rate=44100", "--channels=2", "--latency-msec=50"},
        m_pipe.writeEnd, log.string());
    m_pipe.closeWriteEnd(); // the child's copy is the only writer: its end is the pipe's end
    m_thread = std::thread([this] { run(); });
    if (!reliability::pollUntil(10s,
                                [&] { return bytes() >= 44100 / 10 * 4 || m_parec->exited(); }) ||
        bytes() == 0) {
        m_parec.reset();
        m_thread.join();
        throw std::runtime_error("parec records nothing: " + fileText(log));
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
        m_bytes += static_cast<std::uint64_t>(n);
        const std::size_t have = carried + static_cast<std::size_t>(n);
        samples.resize(have / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8));
        m_sink(samples);
        carried = have % 2;
        if (carried)
            buffer[0] = buffer[have - 1];
    }
}

} // namespace soak
