// The window's Deemphasis setting ([Playback] in the settings file) over the real device, on a
// generated image whose first track is flagged for pre-emphasis: off plays it bit for bit, auto
// (and an absent key) de-emphasises it, and Reset reads the key again.

#include "form_harness.h"
#include "image_audio.h"

#include "control/device_factory.h"
#include "support/capture_output.h"
#include "tools/disc_image_writer.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace formtest;
using namespace player;

class FormDeemphasisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setting_data();
    void setting();
    void resetReadsTheKeyAgain();
};

namespace
{

// The flagged track of the place pattern: played as it is, every frame names its place in
// order; de-emphasised, the frames no longer do.
QByteArray writeFlaggedDisc(const QTemporaryDir &folder, discimage::WrittenImage &image)
{
    discimage::DiscSpec spec = discimage::audioDisc({5 * 75, 5 * 75});
    spec.tracks[0].preemphasis = true;
    image = discimage::writeDiscImage(
        spec, {}, std::filesystem::path(folder.path().toStdString()) / "disc.cue");
    return "[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n';
}

// Plays track 1 for a second from its button: true when it was heard as the disc holds it.
bool heardAsItIs(TForm1 &form, cdaudio::CaptureCard &card, std::size_t from)
{
    form.trackButton(1)->click();
    // Filtered, the right channel's high bits still pass (the filter keeps a steady level), so the
    // frames still decode, but as places out of order.
    const Heard got = hearFrom(card, from, cdaudio::kSampleRate);
    return got.first && got.first->lba == 0 && got.first->frame == 0 && got.inOrder &&
           got.frames >= cdaudio::kSampleRate;
}

} // namespace

void FormDeemphasisTest::setting_data()
{
    QTest::addColumn<QByteArray>("playback"); // the settings file's lines after [Device]
    QTest::addColumn<bool>("asItIs");
    QTest::newRow("no key") << QByteArray() << false;
    QTest::newRow("auto") << QByteArray("[Playback]\nDeemphasis=auto\n") << false;
    QTest::newRow("off") << QByteArray("[Playback]\nDeemphasis=off\n") << true;
}

void FormDeemphasisTest::setting()
{
    QFETCH(QByteArray, playback);
    QFETCH(bool, asItIs);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    discimage::WrittenImage image;
    writeSettings(writeFlaggedDisc(folder, image) + playback);
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    QCOMPARE(heardAsItIs(form, *card, 0), asItIs);
    // Read, never written.
    QCOMPARE(readSettings().contains("Deemphasis"), !playback.isEmpty());
}

void FormDeemphasisTest::resetReadsTheKeyAgain()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    discimage::WrittenImage image;
    const QByteArray device = writeFlaggedDisc(folder, image);
    writeSettings(device);
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(!heardAsItIs(form, *card, 0));

    form.Vinora->click(platform::btStop);
    writeSettings(device + "[Playback]\nDeemphasis=off\n");
    h.reset();
    QVERIFY(h.boxes.order.isEmpty());
    QVERIFY(heardAsItIs(form, *card, card->heard().size() / 2));
}

VINORA_FORM_TEST_MAIN(FormDeemphasisTest)
#include "tst_form_deemphasis.moc"
