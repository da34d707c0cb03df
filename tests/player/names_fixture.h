#pragma once
// The looked-up names' fixture of the window tests: a generated image and its disc ID, the
// stand-in's answer for it, the settings that send the window's lookup there, and the window
// as the program has it once its first frame is painted.

#include "form_harness.h"

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "support/release_fixtures.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace cdaudio
{
class CaptureCard;
}

namespace namestest
{

using testkit::WebStandIn;

extern const QString kDash;
extern const std::string kRelease;

// A generated image and its disc ID as the disc layer reads it.
struct Image {
    std::filesystem::path sheet;
    cdaudio::Toc toc;
    discnames::DiscId id;
    std::vector<std::int32_t> audioSectors; // of the tracks the ID covers
};

Image writeImage(const QTemporaryDir &dir, const char *name, discimage::DiscSpec spec);
Image audioImage(const QTemporaryDir &dir, const char *name, std::vector<std::int32_t> sectors);
testkit::FixtureRelease release(const Image &image, const std::string &album,
                                const std::string &prefix, std::string id = kRelease);
// The exact lookup's answer: the disc as one release, "Album" by "Band", its tracks "Song 1"...
WebStandIn::Answer albumAnswer(const Image &image);
// The stand-in answers the disc's ID with `answer`, and the release's cover with a PNG.
void knowDisc(WebStandIn &server, const Image &image, WebStandIn::Answer answer);
// The settings file: the image as the drive, the lookup sent to `server`.
void useImage(const Image &image, const std::string &server, bool online = true);
// The window as the program has it once its first frame is painted.
player::TForm1 &startWindow(formtest::FormHarness &h, cdaudio::CaptureCard &card);
// A track button's tooltip once the track is named "<prefix> <track>" by "Band".
QString named(int track, const char *prefix = "Song");

} // namespace namestest
