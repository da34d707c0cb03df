#include "window_checks.h"

#include "cdaudio/disc/disc_units.h"
#include "control/tmediaplayer.h"
#include "player/player_rules.h"
#include "player/player_state.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace reliability
{

using player::TForm1;

namespace
{

// Minutes, a colon and two-digit seconds, written out here rather than taken from the window.
QString clock(int totalSeconds)
{
    return QStringLiteral("%1:%2")
        .arg(totalSeconds / 60)
        .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}

bool isStatusWord(const QString &word)
{
    return word == player::kStopped || word == player::kPlaying || word == player::kPaused ||
           word == player::kFinished;
}

bool isButtonSet(platform::TButtonSet set)
{
    return set == player::StoppedButtons || set == player::PlayingButtons ||
           set == player::PausedButtons || set == player::NoButtons;
}

// The track panel for `n` tracks: one 17-pixel row per ten tracks begun, one more for the
// overflow line from 41 tracks on, collapsed for none.
struct Panel {
    int buttons = 0;
    int height = 0;
    int outerHeight = 155;
    QString overflow;
};

Panel panelFor(int n)
{
    if (n <= 0)
        return {};
    Panel p;
    p.buttons = std::min(n, 40);
    p.height = (std::min(n - 1, 49) / 10) * 17 + 23;
    p.outerHeight = p.height + 160;
    if (n == 41)
        p.overflow = QStringLiteral("1 more track.  Use top controls.");
    else if (n > 41)
        p.overflow = QString::number(n - 40) + QStringLiteral(" more tracks.  Use top controls.");
    return p;
}

// The numbers of the track buttons that are not hidden, as "1-12" or "1-3,7".
QString shownButtons(const TForm1 &form, int &count, bool &leading)
{
    QStringList numbers;
    count = 0;
    leading = true;
    for (int k = 1; k <= player::kTrackButtons; ++k) {
        if (form.trackButton(k)->isHidden())
            continue;
        leading = leading && k == count + 1;
        ++count;
        numbers << QString::number(k);
    }
    return numbers.join(QLatin1Char(','));
}

QString trackLineRule(const TForm1 &form, WindowHistory &history)
{
    const QString line = form.Label1->text();
    if (line.isEmpty())
        return history.trackLineShown ? QStringLiteral("Label1 became empty again") : QString();
    history.trackLineShown = true;
    if (line == QLatin1String("No CD") || line == QLatin1String("CD Ejected"))
        return {};
    static const QRegularExpression track(QStringLiteral("^Track (\\d{1,3})(.*)$"));
    const auto match = track.match(line);
    if (!match.hasMatch() || !isStatusWord(match.captured(2)))
        return QStringLiteral("Label1 is neither empty, \"No CD\", \"CD Ejected\" nor a track "
                              "line with a status word");
    const int number = match.captured(1).toInt();
    if (number < 1 || number > player::DiscTracks)
        return QStringLiteral("Label1 names track %1 of a disc of %2")
            .arg(number)
            .arg(player::DiscTracks);
    return {};
}

QString displayRule(const TForm1 &form)
{
    const bool noDisc = !form.ResetButton->isHidden();
    if (form.ScrollBar1->isEnabled() == noDisc)
        return noDisc ? QStringLiteral("the slider is enabled in the no-disc display")
                      : QStringLiteral("the slider is disabled while the Reset button is hidden");
    if (noDisc && form.Timer1->isActive())
        return QStringLiteral("the poll runs in the no-disc display");
    if (noDisc && !form.TotLengthLabel->text().isEmpty())
        return QStringLiteral("the no-disc display keeps the summary line");
    if (!noDisc) {
        static const QRegularExpression summary(
            QStringLiteral("^(\\d+) Tracks, Total Length \\d+:\\d\\d$"));
        const auto match = summary.match(form.TotLengthLabel->text());
        if (!match.hasMatch() || match.captured(1).toInt() != player::DiscTracks)
            return QStringLiteral("the summary line does not count the disc's %1 tracks")
                .arg(player::DiscTracks);
    }
    return {};
}

QString panelRule(const TForm1 &form)
{
    const bool noDisc = !form.ResetButton->isHidden();
    const Panel expected = panelFor(noDisc ? 0 : player::DiscTracks);
    int count = 0;
    bool leading = true;
    const QString shown = shownButtons(form, count, leading);
    if (!leading || count != expected.buttons)
        return QStringLiteral("track buttons %1 are shown, not 1 to %2")
            .arg(shown.isEmpty() ? QStringLiteral("(none)") : shown)
            .arg(expected.buttons);
    if (form.Panel1->height() != expected.height || form.outerHeight() != expected.outerHeight)
        return QStringLiteral("the panel is %1 high in a window of %2, not %3 in %4")
            .arg(form.Panel1->height())
            .arg(form.outerHeight())
            .arg(expected.height)
            .arg(expected.outerHeight);
    if (form.Label3->text() != expected.overflow)
        return QStringLiteral("Label3 does not say how many tracks lie beyond the fortieth");
    return {};
}

QString sliderRule(const TForm1 &form)
{
    const platform::TScrollBar &bar = *form.ScrollBar1;
    if (bar.minimum() != 0 || bar.value() < 0 || bar.value() > bar.maximum() ||
        bar.sliderPosition() < 0 || bar.sliderPosition() > bar.maximum())
        return QStringLiteral("the slider stands at %1 (thumb %2) outside 0 to %3")
            .arg(bar.value())
            .arg(bar.sliderPosition())
            .arg(bar.maximum());
    const QString time = form.Timelabel->text();
    if (!time.isEmpty() && time != clock(bar.value()))
        return QStringLiteral("Timelabel shows %1 while the slider stands at %2 s")
            .arg(time)
            .arg(bar.value());
    const QString length = form.Lengthlabel->text();
    if (!length.isEmpty() && length != clock(bar.maximum()))
        return QStringLiteral("Lengthlabel shows %1 while the slider runs to %2 s")
            .arg(length)
            .arg(bar.maximum());
    return {};
}

} // namespace

QString checkWindow(const TForm1 &form, WindowHistory &history)
{
    if (!isButtonSet(form.Vinora->EnabledButtons()))
        return QStringLiteral("the control enables buttons 0x%1, none of the four sets")
            .arg(form.Vinora->EnabledButtons(), 0, 16);
    if (!player::PlayStatus.isEmpty() && !isStatusWord(player::PlayStatus))
        return QStringLiteral("PlayStatus is \"%1\"").arg(player::PlayStatus);
    for (const QString &broken :
         {trackLineRule(form, history), displayRule(form), panelRule(form), sliderRule(form)}) {
        if (!broken.isEmpty())
            return broken;
    }
    return {};
}

QString checkAfterTick(const TForm1 &form)
{
    if (!form.ResetButton->isHidden())
        return {};
    const cdaudio::Tmsf place = cdaudio::unpackTimeCode(form.Vinora->position());
    const int played = place.minutes * 60 + place.seconds;
    if (!form.Label1->text().startsWith(QStringLiteral("Track %1 ").arg(place.track)))
        return QStringLiteral("after a tick the device stands in track %1").arg(place.track);
    if (form.Timelabel->text() != clock(played) ||
        form.ScrollBar1->value() != std::min(played, form.ScrollBar1->maximum()))
        return QStringLiteral("after a tick the device stands at %1").arg(clock(played));
    if (form.Vinora->mode() == control::mpPlaying && player::PlayStatus != player::kPlaying)
        return QStringLiteral("after a tick the device plays");
    return {};
}

QString checkBoxes(const formtest::CapturedBoxes &boxes, WindowHistory &history)
{
    for (; history.errorsSeen < boxes.errors.size(); ++history.errorsSeen) {
        const QString &text = boxes.errors[history.errorsSeen];
        if (text.isEmpty())
            return QStringLiteral("an error box with no text");
        if (text.back() > QLatin1Char('.'))
            return QStringLiteral("the error box \"%1\" does not end in a full stop").arg(text);
    }
    for (; history.warningsSeen < boxes.warnings.size(); ++history.warningsSeen) {
        if (boxes.warnings[history.warningsSeen] != formtest::kNoDiscWarning)
            return QStringLiteral("an unknown warning: \"%1\"")
                .arg(boxes.warnings[history.warningsSeen]);
    }
    if (boxes.beeps != boxes.warnings.size())
        return QStringLiteral("%1 beeps for %2 warnings")
            .arg(boxes.beeps)
            .arg(boxes.warnings.size());
    return {};
}

QString describeWindow(const TForm1 &form)
{
    const platform::TScrollBar &bar = *form.ScrollBar1;
    return QStringLiteral("Label1 \"%1\", Lengthlabel \"%2\", Timelabel \"%3\", summary \"%4\", "
                          "buttons 0x%5, slider %6/%7%8, timer %9, Reset %10, PlayStatus \"%11\", "
                          "DiscTracks %12, LastTrack %13")
        .arg(form.Label1->text(), form.Lengthlabel->text(), form.Timelabel->text(),
             form.TotLengthLabel->text())
        .arg(form.Vinora->EnabledButtons(), 0, 16)
        .arg(bar.value())
        .arg(bar.maximum())
        .arg(bar.isEnabled() ? QString() : QStringLiteral(" (disabled)"))
        .arg(form.Timer1->isActive() ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(form.ResetButton->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"))
        .arg(player::PlayStatus)
        .arg(player::DiscTracks)
        .arg(player::LastTrack);
}

} // namespace reliability
