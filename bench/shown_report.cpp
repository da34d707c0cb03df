#include "bench/shown_report.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace bench
{

namespace
{

// Waits until the X server has handled every request sent so far (the frame's image too).
void syncWithXServer(QApplication &app)
{
    const auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

class ShownFilter : public QObject
{
public:
    ShownFilter(QApplication &app, std::function<void(std::int64_t)> shown)
        : QObject(&app), m_app(app), m_shown(std::move(shown))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Expose || !watched->isWindowType() ||
            !static_cast<QWindow *>(watched)->isExposed())
            return false;
        m_seen = true;
        // Runs once the expose has been handled: the window painted and its frame flushed.
        QTimer::singleShot(0, this, [this] {
            syncWithXServer(m_app);
            m_app.removeEventFilter(this);
            m_shown(monotonicNanoseconds());
        });
        return false;
    }

private:
    QApplication &m_app;
    std::function<void(std::int64_t)> m_shown;
    bool m_seen = false;
};

} // namespace

void writeEvent(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string shownEvent(std::int64_t at)
{
    long peakKiB = 0;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &peakKiB) == 1)
                break;
        std::fclose(status);
    }
    return "shown " + std::to_string(at) + ' ' + std::to_string(peakKiB);
}

void whenFirstShown(QApplication &app, std::function<void(std::int64_t)> shown)
{
    app.installEventFilter(new ShownFilter(app, std::move(shown)));
}

int showReportAndQuit(QApplication &app, QWidget &window)
{
    whenFirstShown(app, [](std::int64_t at) {
        writeEvent(shownEvent(at));
        QApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

} // namespace bench
