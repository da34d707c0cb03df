#include "names_fixture.h"

#include "image_audio.h"

#include "control/device_factory.h"

#include <QTimer>

#include <utility>

namespace namestest
{

const QString kDash = QStringLiteral(" \u2014 ");
const std::string kRelease = "11111111-2222-4333-8444-555555555555";

Image writeImage(const QTemporaryDir &dir, const char *name, discimage::DiscSpec spec)
{
    Image image;
    image.sheet =
        discimage::writeDiscImage(spec, {}, std::filesystem::path(dir.path().toStdString()) / name)
            .sheet;
    image.toc = cdaudio::openDisc(image.sheet.string())->readToc();
    image.id = *discnames::discIdOf(image.toc);
    image.audioSectors = image.id.sectors;
    return image;
}

Image audioImage(const QTemporaryDir &dir, const char *name, std::vector<std::int32_t> sectors)
{
    return writeImage(dir, name, discimage::audioDisc(sectors));
}

testkit::FixtureRelease release(const Image &image, const std::string &album,
                                const std::string &prefix, std::string id)
{
    return {std::move(id), album,
            "Band",        "Official",
            "2001",        {testkit::fixtureMedium({image.id.id}, prefix, image.audioSectors)}};
}

// The exact lookup's answer: the disc as one release, "Album" by "Band", its tracks "Song 1"...
WebStandIn::Answer albumAnswer(const Image &image)
{
    return WebStandIn::json(
        testkit::releasesAnswer({release(image, "Album", "Song")}, image.id.id));
}

// The stand-in answers the disc's ID with `answer`, and the release's cover with a PNG.
void knowDisc(WebStandIn &server, const Image &image, WebStandIn::Answer answer)
{
    server.on(testkit::discIdPath(image.id.id), std::move(answer));
    WebStandIn::Answer png;
    png.body = testkit::tinyPng();
    png.headers = {{"Content-Type", "image/png"}};
    server.on(testkit::coverPath(kRelease), WebStandIn::redirect("/archive/front.png"));
    server.on("/archive/front.png", png);
}

void useImage(const Image &image, const std::string &server, bool online)
{
    formtest::writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) +
                            "\n[Lookup]\nOnline=" + (online ? "1" : "0") +
                            "\nServer=" + QByteArray::fromStdString(server) +
                            "\nCoverArt=" + QByteArray::fromStdString(server) + '\n');
}

// The window as the program has it once its first frame is painted.
player::TForm1 &startWindow(formtest::FormHarness &h, cdaudio::CaptureCard &card)
{
    player::TForm1 &form = h.start(control::makeDeviceFactory(card.factory()));
    form.lookUpNames();
    form.Timer1Timer(form.Timer1); // as the window's own timer does meanwhile
    return form;
}

QString named(int track, const char *prefix)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(track) + kDash +
           QStringLiteral("Band");
}

} // namespace namestest
