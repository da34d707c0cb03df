#include "bench/compare_session.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace compare
{

namespace
{

std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void setEnv(const char *name, const std::string &value)
{
    ::setenv(name, value.c_str(), 1);
}

} // namespace

Session::Session(const Options &options) : m_options(options)
{
    char pattern[] = "/tmp/vinora-compare-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder in /tmp");
    m_dir = pattern;
    for (const char *sub : {"run", "home", "config"})
        fs::create_directory(m_dir / sub);
    ::chmod((m_dir / "run").c_str(), 0700);

    // The Qt programs are found beside this one.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const char *path = std::getenv("PATH");
    setEnv("PATH", self.string() + ":" + (path ? path : "/usr/bin:/bin"));
    setEnv("HOME", (m_dir / "home").string());
    setEnv("XDG_RUNTIME_DIR", (m_dir / "run").string());
    setEnv("XDG_CONFIG_HOME", (m_dir / "config").string());
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    std::vector<std::int32_t> lengths{m_options.firstTrackSeconds * 75};
    lengths.insert(lengths.end(), static_cast<std::size_t>(m_options.otherTracks), 30 * 75);
    m_image = discimage::writeDiscImage(discimage::audioDisc(lengths), {}, m_dir / "disc.cue");
    std::ofstream(m_dir / "config" / "vinor1qx.INI")
        << "[Device]\nDrive=" << m_image.sheet.string() << "\n";

    startSoundServer();
    if (m_options.display)
        startDisplay();
}

Session::~Session()
{
    m_xvfb.reset();
    m_server.reset();
    if (!m_options.keep)
        fs::remove_all(m_dir);
}

void Session::startSoundServer()
{
    const std::string socket = (m_dir / "run" / "pulse" / "native").string();
    const fs::path clientConfig = m_dir / "client.conf";
    std::ofstream(clientConfig) << "autospawn = no\n";
    setEnv("PULSE_SERVER", "unix:" + socket);
    setEnv("PULSE_CLIENTCONFIG", clientConfig.string());
    const std::string sink = monitor().substr(0, monitor().find('.'));
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                 "--load=module-null-sink sink_name=" + sink +
                                     " norewinds=1 rate=44100 format=s16le channels=2",
                                 "--load=module-native-protocol-unix"},
        -1, logPath("pulseaudio.log"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (const int fd = connectUnixSocket(socket); fd >= 0) {
            ::close(fd);
            return;
        }
        if (m_server->exited() || std::chrono::steady_clock::now() > until)
            throw std::runtime_error("the PulseAudio server did not start: " +
                                     fileText(logPath("pulseaudio.log")));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Session::startDisplay()
{
    if (!enginetest::findOnPath("Xvfb"))
        return;
    m_displayPipe = std::make_unique<Pipe>();
    m_xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", "1",
                                                                     "-nolisten", "tcp", "-screen",
                                                                     "0", "1280x1024x24"},
                                            m_displayPipe->writeEnd, logPath("xvfb.log"));
    m_displayPipe->closeWriteEnd();
    // Xvfb writes the number of the display it took once it accepts clients.
    std::string number;
    char c = 0;
    pollfd ready{m_displayPipe->readEnd, POLLIN, 0};
    while (::poll(&ready, 1, 10'000) == 1 && ::read(m_displayPipe->readEnd, &c, 1) == 1 &&
           c != '\n')
        number += c;
    if (number.empty()) {
        m_xvfb.reset();
        return;
    }
    m_display = ":" + number;
}

void Session::useQtPlatform(const std::string &platform) const
{
    setEnv("QT_QPA_PLATFORM", platform);
    if (platform == "xcb" && m_display)
        setEnv("DISPLAY", *m_display);
    else
        ::unsetenv("DISPLAY");
}

} // namespace compare
