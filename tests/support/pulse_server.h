#pragma once
// A private PulseAudio server with one null sink, started and ended by the test or benchmark
// itself, and a recording of that sink's monitor handed on as it comes.
//
// - PulseServer sets this process's environment (XDG_RUNTIME_DIR, HOME, XDG_CONFIG_HOME,
//   PULSE_SERVER, PULSE_CLIENTCONFIG) to folders below the one it is given, so that cubeb,
//   parec, every child started later and the window's settings file all stay there; make it
//   before any thread starts. The folder's owner removes it.
// - MonitorRecorder runs parec on the monitor; its sink gets the samples on the recorder's own
//   thread, in order, whole samples in pieces of any size. The recording keeps nothing;
//   Recording keeps what one or more recorders in turn hand it, for any thread to look at.
// - Both end their child process when destroyed; a run that crashes takes them with it.
// - pointSoundAtNothing() is a desktop whose sound server is gone: the same environment, naming a
//   socket no server listens on.

#include "support/child_process.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace testkit
{

// The sound tools this needs that are not installed (pulseaudio, parec), comma-separated;
// empty when all are.
std::string missingSoundTools();

// Sets this process's environment as PulseServer does, for folders below `folder`, with
// PULSE_SERVER naming a socket there that nobody listens on and no server started on demand:
// every sound client of this process and of its children then finds no sound output. Call it
// before any thread starts.
void pointSoundAtNothing(const std::filesystem::path &folder);

class PulseServer
{
public:
    // Starts the server with the null sink `sink` (44.1 kHz stereo s16le, no rewinds) and
    // returns once it takes clients. Throws std::runtime_error, with the server's log, when it
    // does not come up.
    PulseServer(const std::filesystem::path &folder, const std::string &sink);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    const std::filesystem::path &folder() const { return m_dir; }
    std::string monitor() const { return m_sink + ".monitor"; }
    // The server's process, for a test that stops or kills it under a play.
    ChildProcess &process() { return *m_server; }
    const ChildProcess &process() const { return *m_server; }
    // What the server has logged so far.
    std::string log() const;

private:
    std::filesystem::path m_dir;
    std::string m_sink;
    std::unique_ptr<ChildProcess> m_server;
};

class MonitorRecorder
{
public:
    using Sink = std::function<void(std::span<const std::int16_t> samples)>;

    // Records in fragments of `latency`, parec logging to `logName` in the server's folder;
    // returns once the recording runs (the idle sink plays silence). Throws
    // std::runtime_error with parec's log when it does not.
    MonitorRecorder(const PulseServer &server, Sink sink,
                    std::chrono::milliseconds latency = std::chrono::milliseconds(50),
                    const std::string &logName = "parec.log");
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    std::uint64_t bytes() const { return m_bytes.load(); }

private:
    void run();

    Sink m_sink;
    Pipe m_pipe;
    std::atomic<std::uint64_t> m_bytes{0};
    std::unique_ptr<ChildProcess> m_parec;
    std::thread m_thread;
};

// The samples recorders handed over, interleaved, two a frame.
class Recording
{
public:
    MonitorRecorder::Sink sink();
    std::vector<std::int16_t> samples() const;
    std::size_t frames() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
};

} // namespace testkit
