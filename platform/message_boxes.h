#pragma once
// The application's standard error box, the start-up warning box and the beep.
//
// All three go through one presenter so that tests can take them without a modal loop.
// User-interface thread only.

#include <QString>

#include <exception>
#include <utility>

namespace platform
{

class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual void errorBox(const QString &text) = 0; // text already has its full stop
    // `details`: the box's detailed text, empty for none.
    virtual void warningBox(const QString &text, const QString &details) = 0;
    virtual void beep() = 0;
};

// nullptr restores the real boxes. The presenter is not owned.
void setMessagePresenter(MessagePresenter *presenter);

// While an object lives, no box waits for a person: an error or warning box says its text in one
// line on standard error ("vinora: " and the text; a warning's details after it) and returns at
// once, and the beep is left out. For what nobody is there to answer: a close that a signal or
// the session's end asked for. The presenter set before it is set again when it goes; one at a
// time.
class UnattendedBoxes : private MessagePresenter
{
public:
    UnattendedBoxes();
    ~UnattendedBoxes() override;
    UnattendedBoxes(const UnattendedBoxes &) = delete;
    UnattendedBoxes &operator=(const UnattendedBoxes &) = delete;

private:
    void errorBox(const QString &text) override;
    void warningBox(const QString &text, const QString &details) override;
    void beep() override {}

    MessagePresenter *m_before = nullptr;
};

// The error text with a full stop added, unless it is empty or already ends in a full stop or
// a character that sorts below it (")" or "!", for instance).
QString errorBoxText(const QString &text);

// The stop-icon box titled with the application title, one OK button.
void showErrorBox(const QString &text);
// The exclamation-icon box titled "Warning", one OK button, centred on the screen. Non-empty
// `details` are its detailed text, behind a "Show Details..." button.
void showWarningBox(const QString &text, const QString &details = QString());
// The desktop's default beep.
void beep();

// Shows whatever `e` carries in the standard error box.
void showException(std::exception_ptr e);

// Runs `f`, handing any exception to the standard error box, so that none crosses Qt's event
// loop. Every event entry point of the program goes through this.
template <class F> void guarded(F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        showException(std::current_exception());
    }
}

} // namespace platform
