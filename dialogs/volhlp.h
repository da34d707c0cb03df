#pragma once
// The Instructions window: a read-only text on how to use the player, and one OK button.
//
// Created hidden once at start and kept for the run; the main window shows it with exec(),
// which returns when OK, Enter or the close box ends it (see ModalWindow). Its content never
// changes. User-interface thread only.

#include "dialogs/modal_window.h"

class QPlainTextEdit;
class QPushButton;

namespace dialogs
{

class Tvolhelp : public ModalWindow
{
    Q_OBJECT

public:
    explicit Tvolhelp(QWidget *parent = nullptr);

    // Owned by the window through Qt's parent chain.
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

public Q_SLOTS:
    // Closes the window with the result OK.
    void BitBtn1Click();
};

} // namespace dialogs
