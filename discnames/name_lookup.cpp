#include "discnames/name_lookup.h"

#include "discnames/cover_bytes.h"
#include "discnames/release_answer.h"
#include "discnames/release_choice.h"

#include <QDateTime>

#include <cstdio>

namespace discnames
{

namespace
{

std::int64_t now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString describe(const WebReply &reply)
{
    return reply.status ? QStringLiteral("HTTP status %1").arg(reply.status) : reply.error;
}

} // namespace

NameLookup::NameLookup(QObject *parent) : NameLookup(Options{}, parent) {}

NameLookup::NameLookup(Options options, QObject *parent)
    : QObject(parent), m_cache(options.cacheFolder), m_client(userAgent(), options.rules)
{
}

NameLookup::~NameLookup() = default;

QString NameLookup::id() const
{
    return m_disc ? QString::fromStdString(m_disc->id) : QString();
}

void NameLookup::lookUp(const cdaudio::Toc &toc)
{
    if (m_started && toc == m_toc)
        return;
    cancel();
    if (!(toc == m_toc)) {
        m_toc = toc;
        m_disc = discIdOf(toc);
        m_release.clear();
        m_titles.reset();
        m_cover.clear();
    }
    m_started = true;
    start();
}

void NameLookup::cancel()
{
    m_client.cancel();
    stop();
    m_started = false;
}

void NameLookup::stop()
{
    m_running = false;
}

// The one place where a change of disc stops a lookup.
void NameLookup::discIs(const cdaudio::Toc &toc)
{
    if (m_started && !(toc == m_toc))
        cancel();
}

void NameLookup::start()
{
    if (!m_disc)
        return;
    if (m_titles) { // found before this lookup was stopped: only the cover may be missing
        coverStage();
        return;
    }
    if (const std::optional<QByteArray> body = m_cache.answer(id())) {
        if (const std::optional<Answer> answer = readAnswer(*body); answer && useAnswer(*answer)) {
            coverStage();
            return;
        }
        m_cache.forget(id()); // unreadable: fetched again
    }
    if (m_cache.marked(id(), NamesCache::Marker::NotFound, now()) || !usable(m_settings))
        return;
    request(discIdUrl(m_settings, *m_disc, false), kMaxAnswerBytes, &NameLookup::answerIn);
}

void NameLookup::request(const QUrl &url, qint64 maxBytes,
                         void (NameLookup::*then)(const WebReply &))
{
    m_running = true;
    m_client.get(url, maxBytes, [this, then](const WebReply &reply) { (this->*then)(reply); });
}

bool NameLookup::useAnswer(const Answer &answer)
{
    std::optional<ChosenNames> chosen = chooseNames(answer, *m_disc, m_toc.tracks.size());
    if (!chosen)
        return false;
    m_release = chosen->release;
    m_titles = std::move(chosen->titles);
    Q_EMIT namesChanged();
    return true;
}

void NameLookup::answerIn(const WebReply &reply)
{
    takeAnswer(reply, false);
}

void NameLookup::fuzzyAnswerIn(const WebReply &reply)
{
    takeAnswer(reply, true);
}

void NameLookup::takeAnswer(const WebReply &reply, bool fuzzy)
{
    const QUrl url = discIdUrl(m_settings, *m_disc, fuzzy);
    if (reply.status == 404 && !fuzzy) {
        request(discIdUrl(m_settings, *m_disc, true), kMaxAnswerBytes, &NameLookup::fuzzyAnswerIn);
        return;
    }
    if (reply.status == 404) {
        notFound();
        return;
    }
    if (reply.status != 200) {
        fail(QStringLiteral("names"), url, describe(reply));
        return;
    }
    const std::optional<Answer> answer = readAnswer(reply.body);
    if (!answer) {
        fail(QStringLiteral("names"), url, QStringLiteral("the answer is not the service's"));
        return;
    }
    if (!useAnswer(*answer)) { // no release with a medium like this disc
        fail(QStringLiteral("names"), url, whyNoNames(*answer, *m_disc, m_toc.tracks.size()));
        notFound();
        return;
    }
    m_cache.storeAnswer(id(), reply.body);
    coverStage();
}

void NameLookup::notFound()
{
    m_cache.mark(id(), NamesCache::Marker::NotFound, now());
    stop();
}

void NameLookup::coverStage()
{
    m_cover = m_cache.cover(id());
    if (!m_cover.isEmpty()) {
        Q_EMIT namesChanged();
        stop();
        return;
    }
    if (m_cache.marked(id(), NamesCache::Marker::NoCover, now()) || !usable(m_settings)) {
        stop();
        return;
    }
    request(coverUrl(m_settings, m_release), kMaxCoverBytes, &NameLookup::coverIn);
}

void NameLookup::coverIn(const WebReply &reply)
{
    const QUrl url = coverUrl(m_settings, m_release);
    if (reply.status == 404) {
        m_cache.mark(id(), NamesCache::Marker::NoCover, now());
        stop();
        return;
    }
    if (reply.status != 200) {
        fail(QStringLiteral("cover"), url, describe(reply));
        return;
    }
    if (coverSuffix(reply.body).isEmpty()) {
        fail(QStringLiteral("cover"), url, QStringLiteral("what came is not an image"));
        return;
    }
    m_cover = m_cache.storeCover(id(), reply.body);
    stop();
    if (!m_cover.isEmpty())
        Q_EMIT namesChanged();
}

void NameLookup::fail(const QString &what, const QUrl &url, const QString &why)
{
    stop();
    if (m_reported.contains(id()))
        return;
    m_reported.insert(id());
    const QString line = QStringLiteral("Vinora: no %1 for the disc %2 from %3: %4\n")
                             .arg(what, id(), url.host(), why);
    std::fputs(line.toLocal8Bit().constData(), stderr);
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
