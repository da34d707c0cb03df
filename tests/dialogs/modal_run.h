#pragma once
// Runs a dialog's modal loop with a test's actions inside it.

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>

namespace testing_dialogs
{

// What exec() returns when the dialog was still open at the deadline.
inline constexpr int kStillOpen = -99;

// Calls `inLoop` from inside `dialog.exec()` and returns exec()'s result. A dialog that the
// actions fail to close is ended at a generous deadline with kStillOpen, so a fault fails the
// test instead of hanging it.
inline int execWith(QDialog &dialog, const std::function<void()> &inLoop)
{
    using namespace std::chrono_literals;
    QTimer::singleShot(0, &dialog, inLoop);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &dialog, [&dialog] {
        if (dialog.isVisible())
            dialog.done(kStillOpen);
    });
    deadline.start(10s);
    return dialog.exec();
}

} // namespace testing_dialogs
