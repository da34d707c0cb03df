// The names helper's life beside the real window over the real device: whatever becomes of the
// helper (killed by a signal, stopped past its bound, its disc ejected or reset, the window
// closed, a second disc after the first), the window plays and answers on, at most one helper
// runs, none is left behind, one line on stderr says what went wrong, and this process (the
// player) never maps a network library.

#include "image_audio.h"
#include "names_fixture.h"

#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/process_view.h"
#include "support/stderr_capture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <csignal>

using namespace formtest;
using namespace namestest;
using namespace player;
using namespace std::chrono_literals;

namespace
{

enum class Happening { Killed, PastItsBound, Ejected, Reset, WindowClosed, TwoDiscs };

std::vector<pid_t> helpers()
{
    return testkit::childrenNamed(::getpid(), "vinora-names");
}

// The window plays on: once its disc is in, a press of Play is heard and shown.
void playsOn(TForm1 &form, cdaudio::CaptureCard &card)
{
    QTRY_COMPARE_WITH_TIMEOUT(form.Vinora->mode(), control::mpStopped, 10000);
    form.Timer1Timer(form.Timer1);
    form.Play1->trigger();
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    hear(card, 75);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    form.Stop1->trigger();
    form.Timer1Timer(form.Timer1);
}

} // namespace

Q_DECLARE_METATYPE(Happening)

class FormNamesHelperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void theWindowOutlivesTheHelper_data();
    void theWindowOutlivesTheHelper();

private:
    std::unique_ptr<QTemporaryDir> m_cache;
};

void FormNamesHelperTest::init()
{
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    qunsetenv("VINORA_NAMES_BOUND_MS");
}

void FormNamesHelperTest::cleanup()
{
    QVERIFY(helpers().empty());
    QCOMPARE(testkit::networkLibraries(::getpid()), std::vector<std::string>{});
}

void FormNamesHelperTest::theWindowOutlivesTheHelper_data()
{
    QTest::addColumn<Happening>("happening");
    QTest::addColumn<QString>("line"); // what stderr says, from its start; empty: nothing
    QTest::newRow("killed_by_a_signal")
        << Happening::Killed << QStringLiteral("Vinora: the names lookup of the disc ");
    QTest::newRow("stopped_past_its_bound")
        << Happening::PastItsBound << QStringLiteral("Vinora: the names lookup of the disc ");
    QTest::newRow("disc_ejected") << Happening::Ejected << QString();
    QTest::newRow("reset") << Happening::Reset << QString();
    QTest::newRow("window_closed") << Happening::WindowClosed << QString();
    QTest::newRow("two_discs_in_a_row") << Happening::TwoDiscs << QString();
}

void FormNamesHelperTest::theWindowOutlivesTheHelper()
{
    QFETCH(Happening, happening);
    QFETCH(QString, line);
    if (happening == Happening::PastItsBound)
        qputenv("VINORA_NAMES_BOUND_MS", "1500");
    QTemporaryDir dir;
    const Image first = audioImage(dir, "first.cue", {150, 225});
    const Image second = audioImage(dir, "second.cue", {300, 75, 75});
    WebStandIn server;
    // Slow enough for the happening to come mid-lookup, but for the two discs, which run whole.
    WebStandIn::Answer answer = albumAnswer(first);
    if (happening != Happening::TwoDiscs)
        answer.delay = 6s;
    knowDisc(server, first, answer);
    server.on(testkit::discIdPath(second.id.id),
              WebStandIn::json(
                  testkit::releasesAnswer({release(second, "Second", "Other")}, second.id.id)));
    useImage(first, server.root());
    const auto card = cdaudio::CaptureCard::create();
    testkit::StderrCapture err;
    auto h = std::make_unique<FormHarness>();
    TForm1 &form = startWindow(*h, *card);
    QTRY_COMPARE_WITH_TIMEOUT(helpers().size(), std::size_t{1}, 10000);
    const pid_t helper = helpers().front();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t{1}, 10000);
    playsOn(form, *card);

    switch (happening) {
    case Happening::Killed:
        ::kill(helper, SIGKILL);
        break;
    case Happening::PastItsBound:
        ::kill(helper, SIGSTOP);
        break;
    case Happening::Ejected:
        form.Eject1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!testkit::processRuns(helper), 3000); // long before the answer
        form.ResetButtonClick(form.ResetButton);                       // the image back in
        break;
    case Happening::Reset:
        form.ResetButtonClick(form.ResetButton);
        break;
    case Happening::WindowClosed:
        h.reset();
        QVERIFY(!testkit::processRuns(helper)); // gone with the window, at once
        QCOMPARE(QString::fromStdString(err.text()), QString());
        return;
    case Happening::TwoDiscs:
        QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(2)->accessibleDescription(), named(2), 15000);
        useImage(second, server.root());
        form.ResetButtonClick(form.ResetButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(3)->accessibleDescription(), named(3, "Other"),
                                  15000);
        break;
    }
    // Gone long before the slow answer would have ended it.
    QTRY_VERIFY_WITH_TIMEOUT(!testkit::processRuns(helper), 3000);
    // However it ended, the window goes on; a helper that failed leaves the disc without names.
    playsOn(form, *card);
    if (happening == Happening::Reset || happening == Happening::Ejected) {
        // The same disc back, looked up afresh by a helper of its own.
        QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(1)->accessibleDescription(), named(1), 15000);
    } else if (happening != Happening::TwoDiscs) {
        QTest::qWait(6500); // past the slow answer
        QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(helpers().empty(), 15000);
    QVERIFY(h->boxes.order.isEmpty());
    const QString said = QString::fromStdString(err.text());
    if (line.isEmpty()) {
        QCOMPARE(said, QString());
    } else {
        QVERIFY2(said.startsWith(line), qPrintable(said));
        QCOMPARE(said.count(QLatin1Char('\n')), 1);
    }
}

VINORA_FORM_TEST_MAIN(FormNamesHelperTest)
#include "tst_form_names_helper.moc"
