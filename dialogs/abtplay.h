#pragma once
// The About window: the program's icon, name, version and maker over one OK button.
//
// Created hidden once at start and kept for the run; the main window shows it with exec(),
// which returns when OK, Enter or the close box ends it (see ModalWindow). Its content never
// changes. User-interface thread only.

#include "dialogs/modal_window.h"

class QFrame;
class QLabel;
class QPushButton;

namespace dialogs
{

class TAboutBox : public ModalWindow
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Owned by the window through Qt's parent chain.
    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr; // in Panel1
    QLabel *ProductName = nullptr; // in Panel1
    QLabel *Version = nullptr;     // in Panel1
    QLabel *makerLine = nullptr;   // in Panel1
    QPushButton *OKButton = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
};

} // namespace dialogs
