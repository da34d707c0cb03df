#include "discnames/name_lookup.h"

#include "discnames/helper_call.h"
#include "discnames/release_answer.h"
#include "discnames/release_choice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace discnames
{

namespace
{

std::int64_t now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The helper's environment: empty but for the sanitizers' own settings in a build with them.
QProcessEnvironment helperEnvironment()
{
    QProcessEnvironment environment;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const QString &name : ours.keys()) {
        if (name.endsWith(QLatin1String("SAN_OPTIONS")))
            environment.insert(name, ours.value(name));
    }
    return environment;
}

} // namespace

QString NameLookup::defaultHelper()
{
    const QString chosen = qEnvironmentVariable("VINORA_NAMES_HELPER");
    if (!chosen.isEmpty())
        return chosen;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" VINORA_HELPER_FROM_BIN);
}

std::chrono::milliseconds NameLookup::defaultBound()
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariableIntValue("VINORA_NAMES_BOUND_MS", &ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 60'000);
}

NameLookup::NameLookup(QObject *parent) : NameLookup(Options{}, parent) {}

NameLookup::NameLookup(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_cache(m_options.cacheFolder),
      m_bound(new QTimer(this))
{
    m_bound->setSingleShot(true);
    connect(m_bound, &QTimer::timeout, this, [this] {
        if (!m_helper)
            return;
        m_overBound = true;
        m_helper->kill(); // its end comes as any other
    });
}

NameLookup::~NameLookup()
{
    endHelper();
}

QString NameLookup::id() const
{
    return m_disc ? QString::fromStdString(m_disc->id) : QString();
}

qint64 NameLookup::helperPid() const
{
    return m_helper ? m_helper->processId() : 0;
}

void NameLookup::lookUp(const cdaudio::Toc &toc)
{
    if (m_started && toc == m_toc)
        return;
    cancel();
    if (!(toc == m_toc)) {
        m_toc = toc;
        m_disc = discIdOf(toc);
        m_titles.reset();
        m_cover.clear();
    }
    m_started = true;
    start();
}

void NameLookup::cancel()
{
    endHelper();
    m_started = false;
}

// The one place where a change of disc stops a lookup.
void NameLookup::discIs(const cdaudio::Toc &toc)
{
    if (m_started && !(toc == m_toc))
        cancel();
}

void NameLookup::start()
{
    if (!m_disc || readCache() || !usable(m_settings))
        return;
    startHelper();
}

bool NameLookup::readCache()
{
    if (!m_titles) {
        if (const std::optional<QByteArray> body = m_cache.answer(id())) {
            const std::optional<Answer> answer = readAnswer(*body);
            if (!answer || !useAnswer(*answer))
                m_cache.forget(id()); // unreadable: fetched again
        }
    }
    if (!m_titles)
        return m_cache.marked(id(), NamesCache::Marker::NotFound, now());
    const QString cover = m_cache.cover(id());
    if (cover != m_cover) {
        m_cover = cover;
        Q_EMIT namesChanged();
    }
    return !m_cover.isEmpty() || m_cache.marked(id(), NamesCache::Marker::NoCover, now());
}

bool NameLookup::useAnswer(const Answer &answer)
{
    std::optional<ChosenNames> chosen = chooseNames(answer, *m_disc, m_toc.tracks.size());
    if (!chosen)
        return false;
    m_titles = std::move(chosen->titles);
    Q_EMIT namesChanged();
    return true;
}

void NameLookup::startHelper()
{
    m_helper = new QProcess(this);
    m_overBound = false;
    m_helper->setProcessEnvironment(helperEnvironment());
    m_helper->setProcessChannelMode(QProcess::SeparateChannels);
    m_helper->setStandardInputFile(QProcess::nullDevice());
    m_heard.clear();
    connect(m_helper, &QProcess::readyReadStandardOutput, this, &NameLookup::heardFromHelper);
    connect(m_helper, &QProcess::finished, this, &NameLookup::helperEnded);
    connect(m_helper, &QProcess::errorOccurred, this, &NameLookup::helperFailed);
    m_helper->start(m_options.helper,
                    helperArguments({m_toc, m_settings, m_cache.folder(), m_options.bound}));
    m_bound->start(m_options.bound);
}

void NameLookup::heardFromHelper()
{
    m_heard += m_helper->readAllStandardOutput();
    for (;;) {
        const qsizetype end = m_heard.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = m_heard.left(end);
        if (line.startsWith("answer ")) {
            bool ok = false;
            const qint64 size = line.mid(7).toLongLong(&ok);
            if (!ok || size < 0 || size > kMaxAnswerBytes) {
                m_heard.clear();
                m_helper->kill(); // not the helper's own words; its end says so
                return;
            }
            if (m_heard.size() < end + 1 + size)
                return; // the rest is still on its way
            const std::optional<Answer> answer = readAnswer(m_heard.mid(end + 1, size));
            if (answer && !m_titles)
                useAnswer(*answer);
            m_heard.remove(0, end + 1 + size);
            continue;
        }
        m_heard.remove(0, end + 1);
        readCache(); // "names" or "cover": it is in the cache
    }
    if (m_heard.size() > 64) { // no line of the helper's is this long
        m_heard.clear();
        m_helper->kill();
    }
}

void NameLookup::helperEnded(int code, QProcess::ExitStatus status)
{
    heardFromHelper(); // what it said last
    QProcess *helper = m_helper;
    m_helper = nullptr;
    m_bound->stop();
    const QByteArray said = helper->readAllStandardError();
    helper->deleteLater();
    readCache();
    // The helper's own alarm (the same bound) or the player's timer, whichever came first.
    if (m_overBound || (status == QProcess::CrashExit && code == SIGALRM)) {
        report(QStringLiteral("Vinora: the names lookup of the disc %1 ran past %2 s and was "
                              "stopped\n")
                   .arg(id())
                   .arg(m_options.bound.count() / 1000.0));
    } else if (status == QProcess::CrashExit) {
        const int signal = code; // QProcess gives the signal as the code of a crash
        report(QStringLiteral("Vinora: the names lookup of the disc %1 ended by signal %2 (%3)\n")
                   .arg(id())
                   .arg(signal)
                   .arg(QString::fromLocal8Bit(strsignal(signal))));
    } else if (!said.isEmpty()) {
        report(QString::fromLocal8Bit(said));
    } else if (code != 0) {
        report(QStringLiteral("Vinora: the names lookup of the disc %1 ended with status %2\n")
                   .arg(id())
                   .arg(code));
    }
}

void NameLookup::helperFailed(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !m_helper)
        return; // the others end with finished()
    QProcess *helper = std::exchange(m_helper, nullptr);
    m_bound->stop();
    report(QStringLiteral("Vinora: no names for the disc %1: %2 could not be started: %3\n")
               .arg(id(), m_options.helper, helper->errorString()));
    helper->deleteLater();
}

void NameLookup::endHelper()
{
    m_bound->stop();
    QProcess *helper = std::exchange(m_helper, nullptr);
    if (!helper)
        return;
    helper->disconnect(this);
    helper->kill();
    helper->waitForFinished(2000); // reaped: no helper is left behind
    helper->deleteLater();         // this may run from one of its signals
}

void NameLookup::report(const QString &line)
{
    if (m_reported.contains(id()))
        return;
    m_reported.insert(id());
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

cdaudio::DiscTitles NameLookup::titlesFor(const cdaudio::Toc &toc) const
{
    return m_titles && toc == m_toc ? *m_titles : cdaudio::DiscTitles{};
}

QString NameLookup::coverFor(const cdaudio::Toc &toc) const
{
    return m_titles && toc == m_toc ? m_cover : QString();
}

} // namespace discnames
