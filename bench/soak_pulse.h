#pragma once
// The real-time soak's sound server: a private PulseAudio server with one null sink, started
// and ended by the soak itself, and a recording of that sink's monitor handed on as it comes.
//
// - PrivateServer sets this process's environment (XDG_RUNTIME_DIR, HOME, PULSE_SERVER,
//   PULSE_CLIENTCONFIG, XDG_CONFIG_HOME) to a scratch folder of its own, so that cubeb, parec
//   and the window's settings file all stay there; call it before any thread starts. It throws
//   std::runtime_error, with the server's log, when the server does not come up.
// - MonitorRecorder runs parec on the monitor; its sink gets the samples on the recorder's own
//   thread, in order, in pieces of any size. The recording keeps nothing.
// - Both end their child process (tests/engine/child_process.h) when destroyed; a soak that
//   crashes takes them with it. The pipe and the socket probe are the comparison's
//   (compare_process.h).

#include "bench/compare_process.h"
#include "engine/child_process.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace soak
{

// True when pulseaudio and parec are installed; else says what is missing in `missing`.
bool soundToolsInstalled(std::string &missing);

class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer(); // stops the server and removes the folder
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    const std::filesystem::path &folder() const { return m_dir; }
    std::string monitor() const { return "vinora_soak.monitor"; }

private:
    std::filesystem::path m_dir;
    std::unique_ptr<enginetest::ChildProcess> m_server;
};

class MonitorRecorder
{
public:
    using Sink = std::function<void(std::span<const std::int16_t> samples)>;

    // Returns once the recording runs (the idle sink plays silence); throws std::runtime_error
    // with parec's log when it does not.
    MonitorRecorder(const PrivateServer &server, Sink sink);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    std::uint64_t bytes() const { return m_bytes.load(); }

private:
    void run();

    Sink m_sink;
    compare::Pipe m_pipe;
    std::atomic<std::uint64_t> m_bytes{0};
    std::unique_ptr<enginetest::ChildProcess> m_parec;
    std::thread m_thread;
};

} // namespace soak
