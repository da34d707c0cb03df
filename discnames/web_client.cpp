#include "discnames/web_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace discnames
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Retry-After in seconds; the date form is not used by the service.
std::optional<milliseconds> retryAfterOf(const QNetworkReply &reply)
{
    bool ok = false;
    const int seconds = reply.rawHeader("Retry-After").trimmed().toInt(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return milliseconds(std::int64_t{seconds} * 1000);
}

} // namespace

WebClient::WebClient(QByteArray userAgent, WebRules rules, QObject *parent)
    : QObject(parent), m_userAgent(std::move(userAgent)), m_rules(rules), m_pace(new QTimer(this)),
      m_timeout(new QTimer(this))
{
    // A coarse timer may fire early, and the spacing is a bound the service holds us to.
    m_pace->setTimerType(Qt::PreciseTimer);
    m_pace->setSingleShot(true);
    connect(m_pace, &QTimer::timeout, this, &WebClient::sendNext);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_inFlight)
            m_inFlight->abort();
    });
}

WebClient::~WebClient()
{
    cancel();
}

void WebClient::get(const QUrl &url, qint64 maxBytes, Done done)
{
    m_waiting.push_back({url, maxBytes, std::move(done), false, {}});
    schedule();
}

void WebClient::cancel()
{
    m_waiting.clear();
    m_pace->stop();
    m_timeout->stop();
    if (QNetworkReply *reply = std::exchange(m_inFlight, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_current = {};
}

void WebClient::spaceFrom(Clock::time_point last)
{
    m_lastSent = m_sentAny ? std::max(m_lastSent, last) : last;
    m_sentAny = true;
}

void WebClient::paced(Clock::time_point at)
{
    m_lastSent = at;
    m_sentAny = true;
    if (m_paced)
        m_paced(at);
}

void WebClient::schedule()
{
    if (m_inFlight || m_waiting.empty())
        return;
    const Clock::time_point now = Clock::now();
    Clock::time_point at = std::max(m_waiting.front().notBefore, now);
    if (m_sentAny)
        at = std::max(at, m_lastSent + m_rules.spacing);
    const auto wait = std::chrono::ceil<milliseconds>(at - now);
    m_pace->start(std::max(wait, milliseconds(0)));
}

void WebClient::sendNext()
{
    if (m_inFlight || m_waiting.empty())
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();

    QNetworkRequest request(m_current.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "application/json, image/*");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_tooLarge = false;
    paced(Clock::now());
    QNetworkReply *reply = m_network->get(request);
    m_inFlight = reply;
    m_timeout->start(m_rules.timeout);
    const qint64 maxBytes = m_current.maxBytes;
    auto checkSize = [this, reply, maxBytes] {
        if (m_tooLarge)
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBytes || reply->bytesAvailable() > maxBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, checkSize);
    connect(reply, &QNetworkReply::readyRead, this, checkSize);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_inFlight)
            return;
        m_inFlight = nullptr;
        m_timeout->stop();
        // Spaced from the answer too: the service then sees a second between two requests
        // however long the first one took to reach it.
        paced(Clock::now());
        reply->deleteLater();
        finish(reply, std::exchange(m_current, {}));
    });
}

void WebClient::finish(QNetworkReply *reply, const Request &request)
{
    WebReply answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Below 200: the connection failed (refused, reset mid-body, no such host), whatever came
    // before; above, an HTTP status that came with a whole answer.
    const int error = reply->error();
    if (m_tooLarge) {
        answer.error = QStringLiteral("the answer is over %1 bytes").arg(request.maxBytes);
    } else if (error == QNetworkReply::OperationCanceledError) {
        answer.error = QStringLiteral("no answer within %1 s").arg(m_rules.timeout.count() / 1000);
    } else if ((error > 0 && error < 200) || !status.isValid()) {
        answer.error = reply->errorString();
    } else {
        answer.status = status.toInt();
        answer.body = reply->readAll();
        if (answer.body.size() > request.maxBytes) {
            answer = {};
            answer.error = QStringLiteral("the answer is over %1 bytes").arg(request.maxBytes);
        }
    }

    if (answer.status == 503 && !request.retried) {
        const milliseconds wait = retryAfterOf(*reply).value_or(m_rules.retryAfter);
        if (wait <= m_rules.longestRetry) {
            Request again = request;
            again.retried = true;
            again.notBefore = Clock::now() + wait;
            m_waiting.push_front(std::move(again));
            schedule();
            return;
        }
    }
    end(request, std::move(answer));
}

void WebClient::end(Request request, WebReply answer)
{
    // `done` may start the next request or cancel; the queue moves on only after it.
    if (request.done)
        request.done(answer);
    schedule();
}

} // namespace discnames
