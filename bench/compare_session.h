#pragma once
// The private world a comparison runs in, made and removed by it: a scratch folder; a
// PulseAudio server with one null sink and nothing else, found by every program started later
// through the environment; an Xvfb display when one can be started; the generated disc image,
// and a copy of it with every track flagged for pre-emphasis; a settings file (vinor1qx.INI)
// naming one of them as the drive; and, when asked for, a stand-in web service that knows the
// disc's names.
//
// The constructor sets the environment of this process (HOME, XDG_RUNTIME_DIR,
// XDG_CONFIG_HOME, PULSE_SERVER, PULSE_CLIENTCONFIG, PATH with this program's folder first),
// which every child inherits; it throws std::runtime_error when something cannot be set up.

#include "bench/compare_process.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace compare
{

class Session
{
public:
    struct Options {
        int firstTrackSeconds = 240; // the comparison plays and seeks within track 1
        int otherTracks = 11;        // of 30 s each: a disc with a track panel to fill
        bool display = true;         // start Xvfb if it is installed
        bool keep = false;           // leave the scratch folder behind
        // Vinora looks the disc's names up from a stand-in web service that knows them (else
        // the settings turn lookups off).
        bool lookup = false;
    };
    explicit Session(const Options &options);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const Options &sessionOptions() const { return m_options; }
    const std::filesystem::path &folder() const { return m_folder.path(); }
    std::string logPath(const std::string &name) const { return (folder() / name).string(); }
    const discimage::WrittenImage &image() const { return m_image; }
    // Names the flagged copy of the image (or the image again) as the drive of the Vinora
    // started next.
    void useFlaggedDisc(bool flagged) const;
    // With --lookup: whether the Vinora started next looks names up (the settings file's
    // Lookup section), on the image.
    void useLookup(bool on) const;
    // The names helper's command line for the image against the stand-in, its cache `cache`.
    std::vector<std::string> helperCall(const std::filesystem::path &cache) const;
    std::string monitor() const { return "vinora_compare.monitor"; }
    const testkit::PulseServer &soundServer() const { return *m_server; }
    // ":N" while the private Xvfb runs.
    const std::optional<std::string> &display() const { return m_display; }

    // The display platform for the Qt programs started next: "offscreen" or "xcb" (on the
    // private display).
    void useQtPlatform(const std::string &platform) const;

    // Requests the stand-in web service has had (0 without a lookup).
    std::size_t nameRequests() const;
    // Empties Vinora's cache, so that its next start looks the names up again.
    void forgetNames() const;

private:
    void startDisplay();
    void knowTheDisc();
    void writeSettings(bool flagged, const std::string &lookup) const;

    testkit::TempFolder m_folder;
    Options m_options;
    discimage::WrittenImage m_image;
    discimage::WrittenImage m_flagged;
    std::string m_lookup; // the settings file's Lookup section
    std::unique_ptr<testkit::PulseServer> m_server;
    std::unique_ptr<Pipe> m_displayPipe;
    std::unique_ptr<ChildProcess> m_xvfb;
    std::optional<std::string> m_display;
    std::unique_ptr<testkit::WebStandIn> m_names;
};

} // namespace compare
