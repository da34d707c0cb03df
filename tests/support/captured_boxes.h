#pragma once
// The message boxes taken instead of shown: every error box, warning box and beep the program
// gives is kept, in order, and handed to `onBox` when that is set. Install it with
// platform::setMessagePresenter(); user-interface thread only.

#include "platform/message_boxes.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace testkit
{

class CapturedBoxes : public platform::MessagePresenter
{
public:
    QStringList errors;
    QStringList warnings;
    QStringList warningDetails; // one for each warning, empty when it had none
    int beeps = 0;
    // "beep", "warning", "error" in the order they came.
    QStringList order;
    // Called with the kind ("error", "warning", "beep") and the text of each as it comes.
    std::function<void(const QString &kind, const QString &text)> onBox;

    void errorBox(const QString &text) override;
    void warningBox(const QString &text, const QString &details) override;
    void beep() override;
    // Forgets what came so far.
    void clear();

private:
    void take(const QString &kind, const QString &text);
};

} // namespace testkit
