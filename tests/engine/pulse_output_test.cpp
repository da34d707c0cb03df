// End to end through a real PulseAudio server that the test starts on its own (a null sink, a
// private runtime folder): what the server receives is the disc, frame for frame; and a server
// that dies under a play is noticed.

#include "cdaudio/cubeb_output.h"
#include "engine/child_process.h"
#include "engine/device_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packTimeCode;

namespace fs = std::filesystem;

namespace
{

bool canConnect(const std::string &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a child's standard output into memory on a thread of its own.
class PipeReader
{
public:
    PipeReader()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
    }
    ~PipeReader()
    {
        closeWriteEnd();
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fds[0]);
    }
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

    int writeEnd() const { return m_fds[1]; }
    void closeWriteEnd()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    void start()
    {
        m_thread = std::thread([this] {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0) {
                std::lock_guard lock(m_mutex);
                m_bytes.insert(m_bytes.end(), buffer, buffer + n);
            }
        });
    }
    std::vector<std::int16_t> samples() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::int16_t> out(m_bytes.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto lo = static_cast<std::uint8_t>(m_bytes[2 * i]);
            const auto hi = static_cast<std::uint8_t>(m_bytes[2 * i + 1]);
            out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
        }
        return out;
    }
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes.size();
    }

private:
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<char> m_bytes;
};

class PulseServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"pulseaudio", "parec"}) {
            if (!findOnPath(tool)) {
                if (std::getenv("CI"))
                    FAIL() << tool << " is not installed, and CI needs this test to run";
                GTEST_SKIP() << tool << " is not installed (Debian: pulseaudio, pulseaudio-utils)";
            }
        }
        char pattern[] = "/tmp/vinora-pulse-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        const fs::path run = m_dir / "run";
        const fs::path home = m_dir / "home";
        fs::create_directory(run);
        fs::create_directory(home);
        ::chmod(run.c_str(), 0700);
        m_socket = (run / "pulse" / "native").string();
        const fs::path clientConfig = m_dir / "client.conf";
        std::ofstream(clientConfig) << "autospawn = no\n";
        // The server, parec and cubeb (in this process) all find the private server so.
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);

        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{
                "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                "--load=module-null-sink sink_name=test norewinds=1 rate=44100 format=s16le "
                "channels=2",
                "--load=module-native-protocol-unix"},
            -1, (m_dir / "pulseaudio.log").string());
        ASSERT_TRUE(waitUntil([&] { return canConnect(m_socket) || m_server->exited(); }))
            << "the server never answered";
        ASSERT_FALSE(m_server->exited()) << readFile(m_dir / "pulseaudio.log");

        drive = fakedisc::Drive::create(fakedisc::layout(1, 0, {750, 1125, 1500}));
        device =
            std::make_unique<cdaudio::CdAudioDevice>(drive->opener(), cdaudio::makeCubebOutput());
        device->open();
    }

    void TearDown() override
    {
        device.reset();
        m_recorder.reset();
        m_capture.reset();
        m_server.reset();
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    // Records the null sink's monitor until the recorder is reset; returns once it runs.
    void record()
    {
        m_capture = std::make_unique<PipeReader>();
        m_recorder = std::make_unique<ChildProcess>(
            std::vector<std::string>{"parec", "-d", "test.monitor", "--raw", "--format=s16le",
                                     "--rate=44100", "--channels=2"},
            m_capture->writeEnd(), (m_dir / "parec.log").string());
        m_capture->closeWriteEnd();
        m_capture->start();
        // The idle null sink plays silence: bytes arriving mean the recording runs.
        ASSERT_TRUE(waitUntil([&] { return m_capture->size() >= 4 * 4410; }))
            << readFile(m_dir / "parec.log");
    }

    // Frames heard since `start`, a place in track 1 (which starts at sector 0 here).
    std::int64_t heardSince(std::int64_t start)
    {
        const cdaudio::Tmsf t = cdaudio::unpackTimeCode(device->position());
        EXPECT_EQ(t.track, 1);
        return (t.minutes * 4500 + t.seconds * 75 + t.frames) * kFramesPerSector - start;
    }

    fs::path m_dir;
    std::string m_socket;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<PipeReader> m_capture;
    std::unique_ptr<ChildProcess> m_recorder;
    std::shared_ptr<fakedisc::Drive> drive;
    std::unique_ptr<cdaudio::CdAudioDevice> device;
};

TEST_F(PulseServer, ReceivesTheDiscFrameForFrame)
{
    record();
    const std::int64_t start = placeOf(2 * 75); // track 1 at 0:02
    device->play(packTimeCode(1, 0, 2, 0));
    ASSERT_EQ(device->mode(), Mode::Playing);

    // Three seconds of audio through the server; the recording then holds them.
    constexpr std::size_t kRun = 3 * kFramesPerSecond;
    Captured c;
    std::size_t first = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            c = decode(m_capture->samples());
            first = c.firstAudio();
            return first < c.places.size() && c.places.size() - first >= kRun + 4410;
        },
        30s))
        << "the server received no audio";
    EXPECT_GE(heardSince(start), 2 * kFramesPerSecond) << "the place moves with what is heard";
    device->stop();

    ASSERT_TRUE(c.places[first]);
    EXPECT_EQ(*c.places[first], start) << "the first frame the server got is the play's first";
    EXPECT_GE(c.runFrom(first), kRun) << "frames lost, repeated or altered on the way";
}

TEST_F(PulseServer, AServerThatDiesUnderAPlayIsNoticed)
{
    device->play(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return heardSince(0) >= kFramesPerSecond; }, 30s))
        << "the play never got going";

    m_server->signal(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return m_server->exited(); }));
    ASSERT_TRUE(waitUntil([&] { return device->mode() != Mode::Playing; }, 30s))
        << "the device still claims to play";
    EXPECT_EQ(device->mode(), Mode::Stopped);
    const cdaudio::TimeCode place = device->position();
    try {
        device->play(std::nullopt);
        ADD_FAILURE() << "a play without a server did not throw";
    } catch (const cdaudio::DeviceError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot play the CD: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(device->position(), place);
    EXPECT_EQ(device->mode(), Mode::Stopped);
}

TEST_F(PulseServer, AServerThatHangsHoldsNothingUpForLong)
{
    device->play(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return heardSince(0) >= kFramesPerSecond; }, 30s))
        << "the play never got going";

    // A stopped server answers nothing: libpulse would wait 30 s for each request.
    m_server->signal(SIGSTOP);
    const auto answersSoon = [](auto &&call) {
        const auto before = std::chrono::steady_clock::now();
        call();
        return std::chrono::steady_clock::now() - before < 10s;
    };
    Mode mode = Mode::Playing;
    ASSERT_TRUE(waitUntil(
        [&] {
            EXPECT_TRUE(answersSoon([&] { mode = device->mode(); }));
            return mode != Mode::Playing;
        },
        30s))
        << "a stream that no longer takes audio passes for playing";
    EXPECT_EQ(mode, Mode::Stopped);
    EXPECT_TRUE(
        answersSoon([&] { EXPECT_THROW(device->play(std::nullopt), cdaudio::DeviceError); }));

    m_server->signal(SIGCONT); // back: a new play reaches it
    device->play(std::nullopt);
    EXPECT_EQ(device->mode(), Mode::Playing);
}

} // namespace
