#include "nameshelper/web_lookup.h"

#include "discnames/cover_bytes.h"
#include "discnames/release_answer.h"
#include "discnames/release_choice.h"

#include <QDateTime>
#include <QTimer>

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

WebLookup::WebLookup(cdaudio::Toc toc, LookupSettings settings, const QString &cacheFolder,
                     WebRules rules, QObject *parent)
    : QObject(parent), m_toc(std::move(toc)), m_disc(discIdOf(m_toc)),
      m_settings(std::move(settings)), m_cache(cacheFolder), m_client(userAgent(), rules)
{
}

WebLookup::~WebLookup() = default;

QString WebLookup::id() const
{
    return m_disc ? QString::fromStdString(m_disc->id) : QString();
}

void WebLookup::run()
{
    if (!m_disc || !usable(m_settings)) {
        QTimer::singleShot(0, this, &WebLookup::end);
        return;
    }
    if (const std::optional<QByteArray> body = m_cache.answer(id())) {
        if (const std::optional<Answer> answer = readAnswer(*body); answer && useAnswer(*answer)) {
            QTimer::singleShot(0, this, &WebLookup::coverStage);
            return;
        }
        m_cache.forget(id()); // unreadable: fetched again
    }
    if (m_cache.marked(id(), NamesCache::Marker::NotFound, now())) {
        QTimer::singleShot(0, this, &WebLookup::end);
        return;
    }
    request(discIdUrl(m_settings, *m_disc, false), kMaxAnswerBytes, &WebLookup::answerIn);
}

void WebLookup::request(const QUrl &url, qint64 maxBytes, void (WebLookup::*then)(const WebReply &))
{
    m_client.get(url, maxBytes, [this, then](const WebReply &reply) { (this->*then)(reply); });
}

bool WebLookup::useAnswer(const Answer &answer)
{
    std::optional<ChosenNames> chosen = chooseNames(answer, *m_disc, m_toc.tracks.size());
    if (!chosen)
        return false;
    m_release = chosen->release;
    return true;
}

void WebLookup::answerIn(const WebReply &reply)
{
    takeAnswer(reply, false);
}

void WebLookup::fuzzyAnswerIn(const WebReply &reply)
{
    takeAnswer(reply, true);
}

void WebLookup::takeAnswer(const WebReply &reply, bool fuzzy)
{
    const QUrl url = discIdUrl(m_settings, *m_disc, fuzzy);
    if (reply.status == 404 && !fuzzy) {
        request(discIdUrl(m_settings, *m_disc, true), kMaxAnswerBytes, &WebLookup::fuzzyAnswerIn);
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
        m_cache.mark(id(), NamesCache::Marker::NotFound, now());
        fail(QStringLiteral("names"), url, whyNoNames(*answer, *m_disc, m_toc.tracks.size()));
        return;
    }
    if (m_cache.storeAnswer(id(), reply.body))
        Q_EMIT namesStored();
    else
        Q_EMIT namesNotKept(reply.body);
    coverStage();
}

void WebLookup::notFound()
{
    m_cache.mark(id(), NamesCache::Marker::NotFound, now());
    end();
}

void WebLookup::coverStage()
{
    if (!m_cache.cover(id()).isEmpty() ||
        m_cache.marked(id(), NamesCache::Marker::NoCover, now())) {
        end();
        return;
    }
    request(coverUrl(m_settings, m_release), kMaxCoverBytes, &WebLookup::coverIn);
}

void WebLookup::coverIn(const WebReply &reply)
{
    const QUrl url = coverUrl(m_settings, m_release);
    if (reply.status == 404) {
        m_cache.mark(id(), NamesCache::Marker::NoCover, now());
        end();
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
    if (!m_cache.storeCover(id(), reply.body).isEmpty())
        Q_EMIT coverStored();
    end();
}

void WebLookup::fail(const QString &what, const QUrl &url, const QString &why)
{
    const QString line = QStringLiteral("Vinora: no %1 for the disc %2 from %3: %4\n")
                             .arg(what, id(), url.host(), why);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    end();
}

void WebLookup::end()
{
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT finished();
}

} // namespace discnames
