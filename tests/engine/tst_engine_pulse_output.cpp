// End to end through a real PulseAudio server that the test starts on its own (a null sink, a
// private runtime folder): what the server receives is the disc, frame for frame; and a server
// that dies under a play is noticed.

#include "cdaudio/cubeb_output.h"
#include "engine/device_fixture.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <span>
#include <vector>

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packTimeCode;

namespace
{

class PulseServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
            if (std::getenv("CI"))
                FAIL() << missing << " not installed, and CI needs this test to run";
            GTEST_SKIP() << missing << " not installed (Debian: pulseaudio, pulseaudio-utils)";
        }
        // cubeb in this process and parec find the private server through the environment.
        m_dir = std::make_unique<testkit::TempFolder>("vinora-pulse", "/tmp");
        m_server = std::make_unique<testkit::PulseServer>(m_dir->path(), "test");

        drive = fakedisc::Drive::create(fakedisc::layout(1, 0, {750, 1125, 1500}));
        device =
            std::make_unique<cdaudio::CdAudioDevice>(drive->opener(), cdaudio::makeCubebOutput());
        device->open();
    }

    void TearDown() override
    {
        device.reset();
        m_recorder.reset();
        m_server.reset();
        m_dir.reset();
    }

    // Records the null sink's monitor until the recorder is reset; returns once it runs.
    void record()
    {
        m_recorder = std::make_unique<testkit::MonitorRecorder>(
            *m_server, [this](std::span<const std::int16_t> samples) {
                std::lock_guard lock(m_mutex);
                m_samples.insert(m_samples.end(), samples.begin(), samples.end());
            });
    }
    std::vector<std::int16_t> recorded()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

    // Frames heard since `start`, a place in track 1 (which starts at sector 0 here).
    std::int64_t heardSince(std::int64_t start)
    {
        const cdaudio::Tmsf t = cdaudio::unpackTimeCode(device->position());
        EXPECT_EQ(t.track, 1);
        return (t.minutes * 4500 + t.seconds * 75 + t.frames) * kFramesPerSector - start;
    }

    testkit::ChildProcess &server() { return m_server->process(); }

    std::unique_ptr<testkit::TempFolder> m_dir;
    std::unique_ptr<testkit::PulseServer> m_server;
    std::unique_ptr<testkit::MonitorRecorder> m_recorder;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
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
            c = decode(recorded());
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

    server().signal(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return server().exited(); }));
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
    server().signal(SIGSTOP);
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

    server().signal(SIGCONT); // back: a new play reaches it
    device->play(std::nullopt);
    EXPECT_EQ(device->mode(), Mode::Playing);
}

} // namespace
