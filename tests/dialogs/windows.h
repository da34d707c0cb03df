#pragma once
// The two windows by name, for tests that run the same checks on both.

#include "dialogs/abtplay.h"
#include "dialogs/volhlp.h"

#include <QPushButton>
#include <QString>

#include <memory>

namespace testing_dialogs
{

// "about" or "instructions".
inline std::unique_ptr<dialogs::ModalWindow> makeWindow(const QString &which,
                                                        QWidget *parent = nullptr)
{
    if (which == QLatin1String("about"))
        return std::make_unique<dialogs::TAboutBox>(parent);
    return std::make_unique<dialogs::Tvolhelp>(parent);
}

inline QPushButton *okButtonOf(dialogs::ModalWindow &window)
{
    if (auto *about = qobject_cast<dialogs::TAboutBox *>(&window))
        return about->OKButton;
    return static_cast<dialogs::Tvolhelp &>(window).BitBtn1;
}

} // namespace testing_dialogs
