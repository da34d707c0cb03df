// vinora_measure: the program exactly as app/main.cpp builds it (the real window, the real
// device factory, cubeb), plus what the comparison needs to drive and to watch it. The
// program itself takes no arguments and reads no environment; this stand-in does instead.
//
//   vinora_measure --start-up-run         report "shown" and end a second later, once the work
//                                         left until after the first frame is done (start-up
//                                         runs: the peak at the end is what the program keeps)
//   vinora_measure --commands FIFO        take commands from FIFO, one a line, until it closes
//
// Commands run on the user-interface thread, as a click would run them:
//   play         the Control menu's Play (Play1Click)
//   pause        the Control menu's Pause (Pause1Click)
//   next         the Control menu's Next (Next1Click)
//   control-next the control's Next button clicked
//   track K      track button K clicked (SpeedButton1Click)
//   seek S       the end of a slider move to second S of the track (ScrollBar1Scroll)
//   stop         the Control menu's Stop (Stop1Click)
//   quit         closes the window (the settings file is written) and ends the program
// Events on standard output (shown_report.h): "shown T"; "<command> T0 T1" around each
// command; after every poll tick "tick T M:SS TRACK MIN SEC FRAME MODE" with the time label's
// text and the place the control reports then; "error TEXT" for what would go to a message box.

#include "bench/shown_report.h"
#include "cdaudio/disc/disc_units.h"
#include "platform/message_boxes.h"
#include "player/program.h"
#include "player/tform1.h"
#include "support/captured_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

// Message boxes would wait for a click: they become events.
void reportBox(const QString &kind, const QString &text)
{
    if (kind == QLatin1String("beep"))
        return;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    bench::writeEvent("error " + line.toStdString());
}

class CommandReader : public QObject
{
public:
    CommandReader(player::TForm1 &form, int fd)
        : m_form(form), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }
    ~CommandReader() override { ::close(m_fd); }
    CommandReader(const CommandReader &) = delete;
    CommandReader &operator=(const CommandReader &) = delete;

private:
    void readCommands()
    {
        char buffer[512];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0) { // the comparison closed its end
            m_notifier.setEnabled(false);
            m_form.close();
            return;
        }
        if (n < 0)
            return;
        m_pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline = 0;
        while ((newline = m_pending.find('\n')) != std::string::npos) {
            const std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            run(line);
        }
    }

    void run(const std::string &line)
    {
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::int64_t before = bench::monotonicNanoseconds();
        platform::guarded([&] {
            if (command == "play") {
                m_form.Play1Click(nullptr);
            } else if (command == "next") {
                m_form.Next1Click(nullptr);
            } else if (command == "control-next") {
                m_form.Vinora->click(platform::btNext);
            } else if (command == "track" && space != std::string::npos) {
                if (auto *button = m_form.trackButton(std::stoi(line.substr(space + 1))))
                    button->click();
            } else if (command == "pause") {
                m_form.Pause1Click(nullptr);
            } else if (command == "stop") {
                m_form.Stop1Click(nullptr);
            } else if (command == "seek" && space != std::string::npos) {
                int second = std::stoi(line.substr(space + 1));
                m_form.ScrollBar1Scroll(m_form.ScrollBar1, platform::scEndScroll, second);
            } else if (command == "quit") {
                m_form.close();
            } else {
                bench::writeEvent("error unknown command: " + line);
            }
        });
        bench::writeEvent(command + ' ' + std::to_string(before) + ' ' +
                          std::to_string(bench::monotonicNanoseconds()));
    }

    player::TForm1 &m_form;
    int m_fd;
    QSocketNotifier m_notifier;
    std::string m_pending;
};

void reportTick(player::TForm1 &form)
{
    const std::int64_t at = bench::monotonicNanoseconds();
    const cdaudio::Tmsf place = cdaudio::unpackTimeCode(form.Vinora->position());
    const QString label = form.Timelabel->text();
    bench::writeEvent("tick " + std::to_string(at) + ' ' +
                      (label.isEmpty() ? std::string("-") : label.toStdString()) + ' ' +
                      std::to_string(place.track) + ' ' + std::to_string(place.minutes) + ' ' +
                      std::to_string(place.seconds) + ' ' + std::to_string(place.frames) + ' ' +
                      std::to_string(static_cast<int>(form.Vinora->mode())));
}

} // namespace

int main(int argc, char **argv)
{
    bool startUpRun = false;
    const char *commands = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--start-up-run") {
            startUpRun = true;
        } else if (arg == "--commands" && i + 1 < argc) {
            commands = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vinora_measure --start-up-run | --commands FIFO\n");
            return 2;
        }
    }

    // From here to show() as app/main.cpp does it.
    player::prepareProcess();
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    testkit::CapturedBoxes presenter;
    presenter.onBox = reportBox;
    platform::setMessagePresenter(&presenter);
    player::setApplicationIdentity();

    player::ProgramWindows windows;
    player::TForm1 &Form1 = windows.Form1;
    // Connected after the window's own handler, so it sees what the tick has just shown.
    QObject::connect(Form1.Timer1, &QTimer::timeout, &Form1, [&Form1] { reportTick(Form1); });

    std::unique_ptr<CommandReader> reader;
    if (commands) {
        const int fd = ::open(commands, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "vinora_measure: cannot open %s: %s\n", commands,
                         std::strerror(errno));
            return 1;
        }
        reader = std::make_unique<CommandReader>(Form1, fd);
    }
    windows.show();
    // Watched from here, after the program's own watch for its first frame: the work it leaves
    // until after that frame (the session bus, the names, the audio library) comes after
    // "shown", as the user sees it come after the window.
    bench::whenFirstShown(app, [startUpRun](std::int64_t at) {
        bench::writeEvent(bench::shownEvent(at));
        if (startUpRun)
            QTimer::singleShot(1000, [] { QApplication::quit(); });
    });
    const int status = QApplication::exec();
    platform::setMessagePresenter(nullptr);
    return status;
}
