// The window over the real CD audio device: a generated disc image named in the settings file,
// played into a capture output whose clock the test moves.

#include "form_harness.h"

#include "cdaudio/capture_output.h"
#include "player/device_factory.h"
#include "player/player_state.h"
#include "tools/disc_image_writer.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace formtest;
using namespace player;

class FormRealDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playTrackButton();
};

namespace
{

// Where a captured frame was read from; nullopt for silence.
std::optional<discimage::FramePlace> placeOf(std::int16_t left, std::int16_t right)
{
    const auto l = static_cast<std::uint16_t>(left);
    const auto r = static_cast<std::uint16_t>(right);
    const std::array<std::uint8_t, 4> bytes{std::uint8_t(l & 0xFF), std::uint8_t(l >> 8),
                                            std::uint8_t(r & 0xFF), std::uint8_t(r >> 8)};
    return discimage::decodeFrame(bytes);
}

struct Heard {
    std::optional<discimage::FramePlace> first;
    std::int64_t frames = 0; // audio frames, silence not counted
    bool inOrder = true;     // each audio frame follows the one before it on the disc
};

Heard heard(const std::vector<std::int16_t> &samples)
{
    Heard h;
    std::int64_t last = -1;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const auto place = placeOf(samples[i], samples[i + 1]);
        if (!place)
            continue;
        const std::int64_t index =
            std::int64_t(place->lba) * discimage::kFramesPerSector + place->frame;
        if (!h.first)
            h.first = place;
        else if (index != last + 1)
            h.inOrder = false;
        last = index;
        ++h.frames;
    }
    return h;
}

} // namespace

void FormRealDeviceTest::playTrackButton()
{
    QTemporaryDir images;
    QVERIFY(images.isValid());
    // Four tracks: 0:20, 0:15, 0:30, 0:10.
    const auto image =
        discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75, 30 * 75, 10 * 75}), {},
                                  std::filesystem::path(images.path().toStdString()) / "disc.cue");
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n');

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(makeDeviceFactory(card->factory()));
    const CapturedBoxes &boxes = h.boxes;

    QVERIFY2(boxes.order.isEmpty(), qPrintable(boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("4 Tracks, Total Length 1:15"));
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));

    form.SpeedButton3->click();
    // The engine reads ahead on its own thread; silence while it catches up moves nothing.
    // 2.5 s of track 3 heard puts the place at 0:02.
    constexpr std::int64_t target = 5 * cdaudio::kSampleRate / 2;
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (heard(card->captured()).frames < target && !deadline.hasExpired()) {
        card->advance(cdaudio::kSampleFramesPerSector);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const Heard audio = heard(card->captured());
    QVERIFY(audio.frames >= target);
    QVERIFY(audio.first);
    QCOMPARE(audio.first->lba, image.layout.tracks[2].start);
    QCOMPARE(audio.first->frame, 0);
    QVERIFY(audio.inOrder);

    form.Timer1Timer(form.Timer1);
    QVERIFY2(boxes.order.isEmpty(), qPrintable(boxes.errors.join(QLatin1Char(' '))));
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Playing"));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("0:30"));
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:02"));
    QVERIFY(form.SpeedButton3->isChecked());

    form.Stop1->trigger();
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
}

VINORA_FORM_TEST_MAIN(FormRealDeviceTest)
#include "tst_form_real_device.moc"
