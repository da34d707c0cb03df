#include "player/mpris_service.h"

#include "platform/message_boxes.h"
#include "player/mpris_interfaces.h"
#include "player/player_state.h"
#include "player/tform1.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScrollBar>
#include <QTimer>

namespace player
{

namespace
{

const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.vinora");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(TForm1 &form) : m_form(form)
{
    new MprisRootInterface(this);
    m_player = new MprisPlayerInterface(this);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    // Asked without queueing: the plain name another Vinora holds is simply not ours, and this
    // one goes by a name of its own, as MPRIS asks of a player's further instances.
    const auto take = [&bus](const QString &name) {
        const auto reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    };
    const QString instance =
        kBusName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    QString name;
    if (take(kBusName))
        name = kBusName;
    else if (take(instance))
        name = instance;
    else
        return;
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        bus.interface()->unregisterService(name);
        return;
    }
    m_onBus = true;
    m_busName = name;
    m_sent = view();
    m_sentVolume = volume();
    m_inputs = inputs();

    // After the window's own handlers: the connections made first run first.
    connect(m_form.Timer1, &QTimer::timeout, this, &MprisService::refresh);
    connect(m_form.Vinora, &control::TMediaPlayer::enabledButtonsChanged, this,
            &MprisService::scheduleRefresh);
    connect(m_form.Vinora, &control::TMediaPlayer::titlesChanged, this, [this] {
        ++m_titlesSeen;
        scheduleRefresh();
    });
    m_windowScroll = m_form.ScrollBar1->OnScroll;
    m_form.ScrollBar1->OnScroll = [this](QObject *sender, platform::TScrollCode code, int &pos) {
        if (m_windowScroll)
            m_windowScroll(sender, code, pos);
        if (code == platform::scEndScroll)
            sendSeeked();
    };
}

MprisService::~MprisService()
{
    if (!m_onBus)
        return;
    m_form.ScrollBar1->OnScroll = m_windowScroll;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.interface()->unregisterService(m_busName);
}

std::int64_t MprisService::position() const
{
    if (currentTrack(m_form) == 0)
        return 0;
    return microsecondsInTrack(m_form.Vinora->position());
}

double MprisService::volume() const
{
    return m_form.Vinora->volume();
}

void MprisService::setVolume(double volume)
{
    m_form.Vinora->setVolume(volume);
    scheduleRefresh();
}

void MprisService::click(platform::TMPBtnType button)
{
    // The control itself skips a disabled button, guards the handler and shows its errors.
    m_form.Vinora->click(button);
    scheduleRefresh();
}

void MprisService::play()
{
    // The menu's entry, as the user gives it: its errors go to the box, and a play that fails
    // leaves the window as the device stands.
    if (m_form.discOnDisplay())
        m_form.Play1->trigger();
    scheduleRefresh();
}

void MprisService::playPause()
{
    if (view().playbackStatus == QLatin1String("Playing"))
        click(platform::btPause);
    else
        play();
}

void MprisService::seekBy(std::int64_t offset)
{
    const int track = currentTrack(m_form);
    if (track == 0 || !m_form.ScrollBar1->isEnabled())
        return;
    const std::int64_t length = microseconds(m_form.Vinora->trackLength(track));
    const std::int64_t target = position() + offset;
    // As MPRIS asks: before the start is the start, past the end is the next track.
    if (target >= length) {
        click(platform::btNext);
        return;
    }
    seekTo(target < 0 ? 0 : target);
}

void MprisService::setPosition(const QString &trackPath, std::int64_t position)
{
    const int track = currentTrack(m_form);
    if (track == 0 || trackPath != trackObjectPath(track))
        return;
    if (position < 0 || position > microseconds(m_form.Vinora->trackLength(track)))
        return;
    seekTo(position);
}

void MprisService::seekTo(std::int64_t position)
{
    if (!m_form.ScrollBar1->isEnabled())
        return;
    // The slider stands for whole seconds of the current track.
    const auto second = static_cast<int>(position / 1'000'000);
    m_form.ScrollBar1->scroll(platform::scEndScroll, second);
    scheduleRefresh();
}

void MprisService::sendSeeked()
{
    if (m_onBus)
        Q_EMIT m_player->Seeked(position());
    scheduleRefresh();
}

void MprisService::raise()
{
    if (m_form.isMinimized())
        m_form.showNormal();
    m_form.show();
    m_form.raise();
    m_form.activateWindow();
}

void MprisService::quit()
{
    // File > Exit closes the window, which writes the settings.
    m_form.Exit1Click(m_form.Exit1);
}

void MprisService::afterReply(std::function<void()> command)
{
    // The adaptor's slot returns first, and Qt D-Bus sends its reply then.
    QTimer::singleShot(0, this, [command = std::move(command)] { platform::guarded(command); });
}

void MprisService::scheduleRefresh()
{
    if (!m_onBus || m_refreshPending)
        return;
    m_refreshPending = true;
    // Once the handler that changed something, and the control's default action after it, are
    // done.
    QTimer::singleShot(0, this, &MprisService::refresh);
}

MprisService::Inputs MprisService::inputs() const
{
    return {m_form.Vinora->EnabledButtons(),
            m_form.ScrollBar1->isEnabled(),
            currentTrack(m_form),
            PlayStatus,
            m_titlesSeen,
            volume()};
}

void MprisService::refresh()
{
    m_refreshPending = false;
    if (!m_onBus)
        return;
    // Most ticks change nothing the desktop follows: then nothing is built.
    const Inputs in = inputs();
    if (in == m_inputs)
        return;
    m_inputs = in;
    const MprisView now = view();
    const double nowVolume = volume();
    QVariantMap changed;
    const auto note = [&changed](const char *property, const auto &value, const auto &sent) {
        if (value != sent)
            changed.insert(QLatin1String(property), QVariant::fromValue(value));
    };
    note("PlaybackStatus", now.playbackStatus, m_sent.playbackStatus);
    note("CanPlay", now.canPlay, m_sent.canPlay);
    note("CanPause", now.canPause, m_sent.canPause);
    note("CanGoNext", now.canGoNext, m_sent.canGoNext);
    note("CanGoPrevious", now.canGoPrevious, m_sent.canGoPrevious);
    note("CanSeek", now.canSeek, m_sent.canSeek);
    note("Metadata", now.metadata, m_sent.metadata);
    note("Volume", nowVolume, m_sentVolume);
    m_sent = now;
    m_sentVolume = nowVolume;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// ---- the interfaces ----------------------------------------------------------------------

MprisRootInterface::MprisRootInterface(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

void MprisRootInterface::Raise()
{
    m_service->afterReply([service = m_service] { service->raise(); });
}

void MprisRootInterface::Quit()
{
    m_service->afterReply([service = m_service] { service->quit(); });
}

MprisPlayerInterface::MprisPlayerInterface(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

QString MprisPlayerInterface::playbackStatus() const
{
    return m_service->view().playbackStatus;
}

QVariantMap MprisPlayerInterface::metadata() const
{
    return m_service->view().metadata;
}

double MprisPlayerInterface::volume() const
{
    return m_service->volume();
}

void MprisPlayerInterface::setVolume(double volume)
{
    m_service->afterReply([service = m_service, volume] { service->setVolume(volume); });
}

qlonglong MprisPlayerInterface::position() const
{
    return m_service->position();
}

bool MprisPlayerInterface::canGoNext() const
{
    return m_service->view().canGoNext;
}

bool MprisPlayerInterface::canGoPrevious() const
{
    return m_service->view().canGoPrevious;
}

bool MprisPlayerInterface::canPlay() const
{
    return m_service->view().canPlay;
}

bool MprisPlayerInterface::canPause() const
{
    return m_service->view().canPause;
}

bool MprisPlayerInterface::canSeek() const
{
    return m_service->view().canSeek;
}

void MprisPlayerInterface::click(platform::TMPBtnType button)
{
    m_service->afterReply([service = m_service, button] { service->click(button); });
}

void MprisPlayerInterface::Next()
{
    click(platform::btNext);
}

void MprisPlayerInterface::Previous()
{
    click(platform::btPrev);
}

void MprisPlayerInterface::Pause()
{
    click(platform::btPause);
}

void MprisPlayerInterface::PlayPause()
{
    m_service->afterReply([service = m_service] { service->playPause(); });
}

void MprisPlayerInterface::Stop()
{
    click(platform::btStop);
}

void MprisPlayerInterface::Play()
{
    m_service->afterReply([service = m_service] { service->play(); });
}

void MprisPlayerInterface::Seek(qlonglong Offset)
{
    m_service->afterReply([service = m_service, Offset] { service->seekBy(Offset); });
}

void MprisPlayerInterface::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    m_service->afterReply([service = m_service, track = TrackId.path(), Position] {
        service->setPosition(track, Position);
    });
}

void MprisPlayerInterface::OpenUri(const QString & /*Uri*/, const QDBusMessage &message)
{
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("Vinora plays discs, not addresses.")));
}

} // namespace player
