#include "platform/tmediaplayer.h"

#include "platform/message_boxes.h"
#include "platform/tmediaplayer_accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <algorithm>
#include <utility>

namespace platform
{

namespace
{

constexpr int kShownCount = static_cast<int>(kShownButtons.size());

// The transport glyph of `b` in a 12 by 12 box with its origin at the top left.
QPainterPath glyphPath(TMPBtnType b)
{
    QPainterPath path;
    switch (b) {
    case btPlay:
        path.addPolygon(QPolygonF({{3, 1}, {10, 6}, {3, 11}}));
        break;
    case btPause:
        path.addRect(2, 1, 3, 10);
        path.addRect(7, 1, 3, 10);
        break;
    case btStop:
        path.addRect(1.5, 1.5, 9, 9);
        break;
    case btNext:
        path.addPolygon(QPolygonF({{1.5, 1}, {7.5, 6}, {1.5, 11}}));
        path.addRect(8.5, 1, 2, 10);
        break;
    case btPrev:
        path.addRect(1.5, 1, 2, 10);
        path.addPolygon(QPolygonF({{10.5, 1}, {4.5, 6}, {10.5, 11}}));
        break;
    case btEject:
        path.addPolygon(QPolygonF({{1, 7}, {6, 1.5}, {11, 7}}));
        path.addRect(1, 8.5, 10, 2);
        break;
    default:
        break;
    }
    path.closeSubpath();
    return path;
}

QColor glyphColour(TMPBtnType b)
{
    switch (b) {
    case btPlay:
        return {0, 150, 0};
    case btPause:
        return {235, 195, 0};
    case btStop:
        return {210, 0, 0};
    case btNext:
    case btPrev:
        return {0, 70, 220};
    default:
        return {40, 40, 40};
    }
}

} // namespace

TMediaPlayer::TMediaPlayer(DeviceFactory factory, QWidget *parent)
    : QWidget(parent), m_factory(std::move(factory))
{
    installMediaPlayerAccessibility();
    setFixedSize(169, 25);
    setFocusPolicy(Qt::StrongFocus);
}

TMediaPlayer::~TMediaPlayer()
{
    try {
        close();
    } catch (...) {
        // A device that fails to close is gone with the control all the same.
    }
}

void TMediaPlayer::setEnabledButtons(TButtonSet set)
{
    const TButtonSet changed = set ^ m_enabled;
    m_enabled = set;
    if (!changed)
        return;
    update();
    for (int i = 0; i < kShownCount; ++i) {
        if (!(changed & buttonBit(kShownButtons[static_cast<size_t>(i)])))
            continue;
        QAccessible::State state;
        state.disabled = true;
        QAccessibleStateChangeEvent event(this, state);
        event.setChild(i);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT enabledButtonsChanged();
}

bool TMediaPlayer::isClickable(TMPBtnType b) const
{
    return shownIndex(b) >= 0 && (m_enabled & buttonBit(b)) != 0;
}

void TMediaPlayer::click(TMPBtnType b)
{
    if (!isClickable(b))
        return;
    guarded([&] {
        bool doDefault = true;
        if (OnClick)
            OnClick(this, b, doDefault);
        if (doDefault)
            defaultAction(b);
    });
}

void TMediaPlayer::defaultAction(TMPBtnType b)
{
    switch (b) {
    case btPlay:
        play();
        break;
    case btPause:
        pauseOrResume();
        break;
    case btStop:
        stop();
        break;
    case btNext:
        next();
        break;
    case btPrev:
        previous();
        break;
    case btEject:
        eject();
        break;
    default:
        break;
    }
}

// --- operations ---

cdaudio::CdDevice &TMediaPlayer::requireOpen()
{
    if (!m_device)
        throw EMCIDeviceError("No MCI device open");
    return *m_device;
}

void TMediaPlayer::open()
{
    close();
    std::unique_ptr<cdaudio::CdDevice> device = m_factory ? m_factory() : nullptr;
    if (!device)
        throw EMCIDeviceError("No CD audio device");
    if (m_readTitles)
        askForTitles(*device);
    device->setVolume(m_volume);
    try {
        device->open();
    } catch (const cdaudio::DeviceError &e) {
        throw EMCIDeviceError(e.what());
    }
    m_device = std::move(device);
    Q_EMIT titlesChanged();
}

void TMediaPlayer::close()
{
    if (!m_device)
        return;
    // Forget the device before closing it, so that a failing close still leaves us closed.
    const std::unique_ptr<cdaudio::CdDevice> device = std::move(m_device);
    device->close();
    Q_EMIT titlesChanged();
}

void TMediaPlayer::askForTitles(cdaudio::CdDevice &device)
{
    // Called from the device's thread; the signal reaches the window on its own thread, and
    // not at all once the control is gone (it outlives its device).
    device.requestTitles([this] {
        QMetaObject::invokeMethod(this, &TMediaPlayer::titlesChanged, Qt::QueuedConnection);
    });
}

void TMediaPlayer::readTitles()
{
    if (m_readTitles)
        return;
    m_readTitles = true;
    if (m_device) {
        askForTitles(*m_device);
        Q_EMIT titlesChanged();
    }
}

void TMediaPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_device)
        m_device->setVolume(m_volume);
}

cdaudio::DiscTitles TMediaPlayer::titles() const
{
    return m_device ? m_device->titles() : cdaudio::DiscTitles{};
}

TMPModes TMediaPlayer::mode() const
{
    return m_device ? static_cast<TMPModes>(m_device->mode()) : mpNotReady;
}

cdaudio::MsfCode TMediaPlayer::length()
{
    return requireOpen().length();
}

int TMediaPlayer::trackCount()
{
    return requireOpen().trackCount();
}

cdaudio::TimeCode TMediaPlayer::position() const
{
    return m_device ? m_device->position() : 0;
}

cdaudio::MsfCode TMediaPlayer::trackLength(int track)
{
    return requireOpen().trackLength(track);
}

cdaudio::TimeCode TMediaPlayer::trackStart(int track) const
{
    return m_device ? m_device->trackStart(track) : 0;
}

void TMediaPlayer::play()
{
    cdaudio::CdDevice &device = requireOpen();
    // The start position serves one play, whether or not the device manages to make sound.
    device.play(std::exchange(m_startPos, std::nullopt));
}

void TMediaPlayer::stop()
{
    requireOpen().stop();
}

void TMediaPlayer::pauseOnly()
{
    requireOpen().pause();
}

void TMediaPlayer::pauseOrResume()
{
    cdaudio::CdDevice &device = requireOpen();
    switch (mode()) {
    case mpPlaying:
        device.pause();
        break;
    case mpPaused:
        if (!device.resume())
            play();
        break;
    default:
        break;
    }
}

void TMediaPlayer::seekToStart()
{
    requireOpen().seekToStart();
}

void TMediaPlayer::seekTo(cdaudio::TimeCode v)
{
    requireOpen().seek(v);
}

void TMediaPlayer::goToTrackStart(cdaudio::TimeCode start)
{
    if (mode() == mpPlaying) {
        m_startPos = start;
        play();
    } else {
        requireOpen().seek(start);
    }
}

void TMediaPlayer::next()
{
    cdaudio::CdDevice &device = requireOpen();
    const int current = cdaudio::unpackTimeCode(device.position()).track;
    const int target = current < device.trackCount() ? current + 1 : current;
    goToTrackStart(device.trackStart(target));
}

void TMediaPlayer::previous()
{
    cdaudio::CdDevice &device = requireOpen();
    const cdaudio::Tmsf place = cdaudio::unpackTimeCode(device.position());
    cdaudio::TimeCode start = device.trackStart(place.track);
    const cdaudio::Tmsf trackBegin = cdaudio::unpackTimeCode(start);
    // Within the first second of a track the user means the track before it.
    if (place.track > 1 && place.minutes == trackBegin.minutes &&
        place.seconds == trackBegin.seconds)
        start = device.trackStart(place.track - 1);
    goToTrackStart(start);
}

void TMediaPlayer::eject()
{
    cdaudio::CdDevice &device = requireOpen();
    if (device.canEject())
        device.eject();
}

// --- the buttons on screen ---

QRect TMediaPlayer::buttonRect(TMPBtnType b) const
{
    const int i = shownIndex(b);
    if (i < 0)
        return {};
    const int left = i * width() / kShownCount;
    const int right = (i + 1) * width() / kShownCount;
    return {left, 0, right - left, height()};
}

int TMediaPlayer::buttonIndexAt(QPoint p) const
{
    for (int i = 0; i < kShownCount; ++i) {
        if (buttonRect(kShownButtons[static_cast<size_t>(i)]).contains(p))
            return i;
    }
    return -1;
}

void TMediaPlayer::setFocusMark(int index)
{
    index = std::clamp(index, 0, kShownCount - 1);
    if (index == m_focusMark)
        return;
    m_focusMark = index;
    update();
    announceFocus();
}

void TMediaPlayer::announceFocus()
{
    if (!hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_focusMark);
    QAccessible::updateAccessibility(&event);
}

void TMediaPlayer::paintButton(QPainter &p, int index)
{
    const TMPBtnType b = kShownButtons[static_cast<size_t>(index)];
    const QRect r = buttonRect(b);
    const bool sunken = index == m_pressed && m_pressedInside;
    const QBrush face = palette().button();
    qDrawWinButton(&p, r, palette(), sunken, &face);

    const QPainterPath glyph = glyphPath(b);
    const QPointF origin =
        QRectF(r).center() - QPointF(6, 6) + (sunken ? QPointF(1, 1) : QPointF());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_enabled & buttonBit(b)) {
        const QColor colour = glyphColour(b);
        p.setPen(QPen(colour.darker(160), 0.8));
        p.setBrush(colour);
        p.drawPath(glyph.translated(origin));
    } else {
        // Greyed as the desktop greys a disabled picture: a light relief under a dark shape.
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Light));
        p.drawPath(glyph.translated(origin + QPointF(1, 1)));
        p.setBrush(palette().color(QPalette::Dark));
        p.drawPath(glyph.translated(origin));
    }
    p.restore();

    if (index == m_focusMark && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}

void TMediaPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < kShownCount; ++i)
        paintButton(p, i);
}

void TMediaPlayer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int i = buttonIndexAt(event->position().toPoint());
    if (i >= 0 && isClickable(kShownButtons[static_cast<size_t>(i)])) {
        m_pressed = i;
        m_pressedInside = true;
        update();
    }
}

void TMediaPlayer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0)
        return;
    const bool inside = buttonIndexAt(event->position().toPoint()) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        update();
    }
}

void TMediaPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = std::exchange(m_pressed, -1);
    m_pressedInside = false;
    update();
    if (buttonIndexAt(event->position().toPoint()) == pressed)
        click(kShownButtons[static_cast<size_t>(pressed)]);
}

void TMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setFocusMark(m_focusMark - 1);
        break;
    case Qt::Key_Right:
        setFocusMark(m_focusMark + 1);
        break;
    case Qt::Key_Space:
        // A held Space is one click, not a stream of them.
        if (!event->isAutoRepeat())
            click(markedButton());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMediaPlayer::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    announceFocus();
}

void TMediaPlayer::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace platform
