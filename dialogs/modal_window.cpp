#include "dialogs/modal_window.h"

#include "platform/design_look.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QSize>

namespace dialogs
{

ModalWindow::ModalWindow(const QSize &clientSize, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(clientSize);
    platform::useDesignFace(this);
}

void ModalWindow::setVisible(bool visible)
{
    // Placed before the window is mapped, so it never appears elsewhere first. The explicit
    // move also stops QDialog from centring it over its parent at every later showing.
    if (visible && !m_placed) {
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        m_placed = true;
    }
    if (visible && m_okButton)
        m_okButton->setFocus();
    QDialog::setVisible(visible);
}

void ModalWindow::setOkButton(QPushButton *button)
{
    m_okButton = button;
    m_okButton->setDefault(true);
}

void ModalWindow::reject()
{
    // Esc never gets here (see keyPressEvent), so this is the close box.
    accept();
}

void ModalWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dialogs
