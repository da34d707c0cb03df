#include "window_actions.h"

#include "player/form_harness.h"
#include "player/player_rules.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <array>
#include <utility>

namespace reliability
{

using player::TForm1;

namespace
{

std::string controlClick(TForm1 &form, Random &random)
{
    static constexpr std::array<std::pair<platform::TMPBtnType, const char *>, 6> kButtons{{
        {platform::btPlay, "play"},
        {platform::btPause, "pause"},
        {platform::btStop, "stop"},
        {platform::btNext, "next"},
        {platform::btPrev, "previous"},
        {platform::btEject, "eject"},
    }};
    const auto &[button, name] = kButtons[static_cast<std::size_t>(pick(random, 0, 5))];
    const bool enabled = (form.Vinora->EnabledButtons() & platform::buttonBit(button)) != 0;
    form.Vinora->click(button);
    return std::string("control: ") + name + (enabled ? "" : " (disabled)");
}

std::string menuEntry(TForm1 &form, Random &random)
{
    const std::array<std::pair<QAction *, const char *>, 6> entries{{
        {form.Play1, "Play"},
        {form.Pause1, "Pause"},
        {form.Stop1, "Stop"},
        {form.Next1, "Next"},
        {form.Previous1, "Previous"},
        {form.Eject1, "Eject"},
    }};
    const auto &[action, name] = entries[static_cast<std::size_t>(pick(random, 0, 5))];
    action->trigger();
    return std::string("menu: ") + name;
}

std::string trackButton(TForm1 &form, Random &random)
{
    int shown = 0;
    while (shown < player::kTrackButtons && !form.trackButton(shown + 1)->isHidden())
        ++shown;
    // Mostly a button the user can see; now and then a place where a hidden one lies.
    const int number = shown > 0 && chance(random, 85) ? pick(random, 1, shown)
                                                       : pick(random, 1, player::kTrackButtons);
    player::TSpeedButton *button = form.trackButton(number);
    const std::string name = "track button " + std::to_string(number);
    if (button->isHidden())
        return name + " (hidden)";
    button->click();
    if (!chance(random, 10))
        return name;
    button->click();
    return name + " twice";
}

std::string slider(TForm1 &form, Random &random)
{
    platform::TScrollBar &bar = *form.ScrollBar1;
    if (!bar.isEnabled())
        return "slider (disabled)";
    if (chance(random, 40)) {
        // The thumb dragged through a few places, then released.
        const int from = bar.value();
        const int to = pick(random, 0, bar.maximum());
        const int moves = pick(random, 1, 4);
        for (int i = 1; i <= moves; ++i)
            bar.scroll(platform::scTrack, from + (to - from) * i / moves);
        bar.scroll(platform::scPosition, to);
        bar.scroll(platform::scEndScroll, to);
        return "slider: drag " + std::to_string(from) + " to " + std::to_string(to);
    }
    static constexpr std::array<std::pair<QAbstractSlider::SliderAction, const char *>, 6> kSteps{{
        {QAbstractSlider::SliderSingleStepAdd, "arrow on"},
        {QAbstractSlider::SliderSingleStepSub, "arrow back"},
        {QAbstractSlider::SliderPageStepAdd, "page on"},
        {QAbstractSlider::SliderPageStepSub, "page back"},
        {QAbstractSlider::SliderToMinimum, "to the start"},
        {QAbstractSlider::SliderToMaximum, "to the end"},
    }};
    const auto &[action, name] = kSteps[static_cast<std::size_t>(pick(random, 0, 5))];
    bar.triggerAction(action);
    return std::string("slider: ") + name;
}

std::string key(TForm1 &form, Random &random)
{
    if (chance(random, 60)) {
        static constexpr std::array<std::pair<Qt::Key, const char *>, 4> kKeys{{
            {Qt::Key_Left, "Left"},
            {Qt::Key_Right, "Right"},
            {Qt::Key_Space, "Space"},
            {Qt::Key_Space, "Space"},
        }};
        const auto &[code, name] = kKeys[static_cast<std::size_t>(pick(random, 0, 3))];
        QTest::keyClick(form.Vinora, code);
        return std::string("key on the control: ") + name;
    }
    static constexpr std::array<std::pair<Qt::Key, const char *>, 6> kKeys{{
        {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_PageUp, "PageUp"},
        {Qt::Key_PageDown, "PageDown"},
        {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},
    }};
    const auto &[code, name] = kKeys[static_cast<std::size_t>(pick(random, 0, 5))];
    QTest::keyClick(form.ScrollBar1, code);
    return std::string("key on the slider: ") + name +
           (form.ScrollBar1->isEnabled() ? "" : " (disabled)");
}

} // namespace

std::string userAction(TForm1 &form, Random &random)
{
    const int kind = pick(random, 0, 99);
    if (kind < 22)
        return controlClick(form, random);
    if (kind < 38)
        return menuEntry(form, random);
    if (kind < 58)
        return trackButton(form, random);
    if (kind < 74)
        return slider(form, random);
    if (kind < 84) {
        if (form.ResetButton->isHidden())
            return "Reset (hidden)";
        form.ResetButton->click();
        return "Reset";
    }
    if (kind < 88) {
        form.AlwaysonTop2->trigger();
        return "Always on Top";
    }
    return key(form, random);
}

std::string rewriteSettings(Random &random)
{
    const QString path = formtest::settingsPath();
    const int kind = pick(random, 0, 3);
    if (kind == 0) {
        QFile::remove(path);
        return "settings: none";
    }
    QByteArray contents;
    std::string did;
    if (kind == 1) {
        contents = "[Form]\nOntop=" + QByteArray::number(pick(random, -1, 2)) +
                   "\nLeft=" + QByteArray::number(pick(random, -100000, 100000)) +
                   "\nTop=" + QByteArray::number(pick(random, -100000, 100000)) + "\n";
        did = "settings: odd places";
    } else if (kind == 2) {
        contents = "[Form]\nOntop=yes\nLeft=\nTop=12abc\n[Form]\nLeft=99999999999999999999\n";
        did = "settings: malformed values";
    } else {
        const int size = pick(random, 0, 300);
        for (int i = 0; i < size; ++i)
            contents += static_cast<char>(pick(random, 0, 255));
        did = "settings: " + std::to_string(size) + " random bytes";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) < 0)
        return did + " (could not be written)";
    return did;
}

} // namespace reliability
