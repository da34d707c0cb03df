#pragma once
// What the About and Instructions windows share: a fixed-size dialog that stays on top, has a
// close box and nothing else in its title bar, and is shown modally until OK ends it.
//
// Contract
// - exec() returns QDialog::Accepted however the window is closed: OK, Enter, the close box or
//   the window manager's close command. Esc does nothing.
// - The first time the window is shown it is centred on its screen; after that it comes back
//   where it last stood.
// - Each time it opens, its OK button has the focus and is the one Enter presses.
// - User-interface thread only.

#include <QDialog>

class QKeyEvent;
class QPushButton;
class QSize;

namespace dialogs
{

class ModalWindow : public QDialog
{
    Q_OBJECT

public:
    // `clientSize` is the fixed size of the area inside the frame.
    ModalWindow(const QSize &clientSize, QWidget *parent);

    void setVisible(bool visible) override;

public Q_SLOTS:
    // The close box ends up here: it closes the window just as OK does.
    void reject() override;

protected:
    // Makes `button`, a child of the window, the one that takes the focus and Enter; the
    // subclass connects its click.
    void setOkButton(QPushButton *button);

    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_okButton = nullptr;
    bool m_placed = false;
};

} // namespace dialogs
