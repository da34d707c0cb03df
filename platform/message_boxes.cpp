/*
 * Sends error texts, warnings, beeps and caught exceptions to a replaceable presenter or, with
 * none set, to real Qt message boxes and the desktop's beep. The choice hangs on one global
 * pointer, read afresh by each call and kept without a lock. UnattendedBoxes puts itself in that
 * pointer while it lives, so the same calls print to standard error instead of waiting.
 */
#include "platform/message_boxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace platform
{

namespace
{

MessagePresenter *g_presenter = nullptr;

QString applicationTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Vinora") : name;
}

} // namespace

void setMessagePresenter(MessagePresenter *presenter)
{
    g_presenter = presenter;
}

// The initialiser saves the current presenter before the body overwrites it; the other way round,
// the object would save itself.
UnattendedBoxes::UnattendedBoxes() : m_before(g_presenter)
{
    g_presenter = this;
}

// Nested objects must end in reverse order of creation, or this puts back a presenter that is
// already gone.
UnattendedBoxes::~UnattendedBoxes()
{
    g_presenter = m_before;
}

void UnattendedBoxes::errorBox(const QString &text)
{
    warningBox(text, QString());
}

void UnattendedBoxes::warningBox(const QString &text, const QString &details)
{
    // "Disc gone" with details "code 5" prints as "vinora: Disc gone (code 5)".
    QString line = QStringLiteral("vinora: ") + text;
    if (!details.isEmpty())
        line += QStringLiteral(" (") + details + QLatin1Char(')');
    // One line, whatever the texts hold.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString errorBoxText(const QString &text)
{
    // "Track 7" gains a full stop because "7" sorts above it; "Failed!" is returned unchanged.
    if (text.isEmpty() || text.back() <= QLatin1Char('.'))
        return text;
    return text + QLatin1Char('.');
}

void showErrorBox(const QString &text)
{
    const QString shown = errorBoxText(text);
    if (g_presenter) {
        g_presenter->errorBox(shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationTitle(), shown, QMessageBox::Ok);
    box.exec();
}

void showWarningBox(const QString &text, const QString &details)
{
    if (g_presenter) {
        g_presenter->warningBox(text, details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setEscapeButton(QMessageBox::Ok);
    // Centre on the screen, not on a window that may not be shown yet.
    box.adjustSize();
    // The move needs the size that adjustSize() has just settled, and is skipped when there is no
    // screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

void beep()
{
    if (g_presenter) {
        g_presenter->beep();
        return;
    }
    QApplication::beep();
}

// `e` must hold an exception. The outer try catches what showErrorBox() throws from inside the
// inner handlers, which their own try cannot.
void showException(std::exception_ptr e)
{
    try {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            showErrorBox(QString::fromUtf8(ex.what()));
        } catch (...) {
            showErrorBox(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // The box itself failed (out of memory, no display): nothing sensible is left to do
        // but say so where a developer will see it.
        std::fputs("vinora: could not show an error box\n", stderr);
    }
}

} // namespace platform
