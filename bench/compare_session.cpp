#include "bench/compare_session.h"

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "discnames/helper_call.h"
#include "support/offline_settings.h"
#include "support/release_fixtures.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace compare
{

namespace
{

void setEnv(const char *name, const std::string &value)
{
    ::setenv(name, value.c_str(), 1);
}

} // namespace

Session::Session(const Options &options) : m_folder("vinora-compare", "/tmp"), m_options(options)
{
    if (m_options.keep)
        m_folder.keep();
    const fs::path &dir = m_folder.path();
    fs::create_directory(dir / "config");

    // The Qt programs are found beside this one.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const char *path = std::getenv("PATH");
    setEnv("PATH", self.string() + ":" + (path ? path : "/usr/bin:/bin"));
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    std::vector<std::int32_t> lengths{m_options.firstTrackSeconds * 75};
    lengths.insert(lengths.end(), static_cast<std::size_t>(m_options.otherTracks), 30 * 75);
    discimage::DiscSpec spec = discimage::audioDisc(lengths);
    m_image = discimage::writeDiscImage(spec, {}, dir / "disc.cue");
    for (discimage::TrackSpec &track : spec.tracks)
        track.preemphasis = true;
    m_flagged = discimage::writeDiscImage(spec, {}, dir / "flagged.cue");
    m_lookup = testkit::kNoLookup;
    if (m_options.lookup) {
        m_names = std::make_unique<testkit::WebStandIn>();
        knowTheDisc();
        m_lookup = "[Lookup]\nServer=" + m_names->root() + "\nCoverArt=" + m_names->root() + "\n";
    }
    useFlaggedDisc(false);
    setEnv("XDG_CACHE_HOME", (dir / "cache").string());

    // HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME go to the folder with the server's.
    m_server =
        std::make_unique<testkit::PulseServer>(dir, monitor().substr(0, monitor().find('.')));
    if (m_options.display)
        startDisplay();
}

void Session::useFlaggedDisc(bool flagged) const
{
    writeSettings(flagged, m_lookup);
}

void Session::useLookup(bool on) const
{
    writeSettings(false, on ? m_lookup : std::string(testkit::kNoLookup));
}

void Session::writeSettings(bool flagged, const std::string &lookup) const
{
    std::ofstream(folder() / "config" / "vinor1qx.INI")
        << lookup << "[Device]\nDrive=" << (flagged ? m_flagged : m_image).sheet.string() << "\n";
}

std::vector<std::string> Session::helperCall(const fs::path &cache) const
{
    discnames::HelperCall call;
    call.toc = cdaudio::openDisc(m_image.sheet.string())->readToc();
    const QString root = m_names ? QString::fromStdString(m_names->root()) : QString();
    call.settings = discnames::lookupSettingsFrom(true, root, root);
    call.cacheFolder = QString::fromStdString(cache.string());
    std::vector<std::string> argv;
    for (const QString &word : discnames::helperArguments(call))
        argv.push_back(word.toStdString());
    return argv;
}

Session::~Session()
{
    m_xvfb.reset();
    m_server.reset();
}

// The stand-in answers the disc's ID with a release of as many tracks, and its cover.
void Session::knowTheDisc()
{
    const auto id = discnames::discIdOf(cdaudio::openDisc(m_image.sheet.string())->readToc());
    if (!id)
        throw std::runtime_error("the generated disc has no disc ID");
    testkit::serveRelease(*m_names, id->id,
                          {"11111111-2222-4333-8444-555555555555",
                           "Compared",
                           "Vinora",
                           "Official",
                           "2026",
                           {testkit::fixtureMedium({id->id}, "Track", id->sectors)}});
}

std::size_t Session::nameRequests() const
{
    return m_names ? m_names->requests().size() : 0;
}

void Session::forgetNames() const
{
    std::error_code ignored;
    fs::remove_all(folder() / "cache", ignored);
}

void Session::startDisplay()
{
    if (!testkit::findOnPath("Xvfb"))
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
