#include "nameshelper/web_client.h"

#include "nameshelper/http_get.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace discnames
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMostHops = 3;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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
        HttpGet::Result late;
        late.error = QStringLiteral("no answer within %1 s").arg(m_rules.timeout.count() / 1000);
        answered(std::move(late));
    });
}

WebClient::~WebClient()
{
    cancel();
}

void WebClient::get(const QUrl &url, qint64 maxBytes, Done done)
{
    Request request;
    request.url = url;
    request.maxBytes = maxBytes;
    request.done = std::move(done);
    m_waiting.push_back(std::move(request));
    schedule();
}

void WebClient::cancel()
{
    m_waiting.clear();
    m_pace->stop();
    m_timeout->stop();
    if (HttpGet *get = std::exchange(m_inFlight, nullptr)) {
        get->abort();
        get->deleteLater();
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
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    paced(Clock::now());
    auto *get = new HttpGet(m_current.url, m_userAgent, m_current.maxBytes, this);
    m_inFlight = get;
    connect(get, &HttpGet::done, this, &WebClient::answered);
    m_timeout->start(m_rules.timeout);
    get->start();
}

void WebClient::answered(HttpGet::Result result)
{
    HttpGet *get = std::exchange(m_inFlight, nullptr);
    if (!get)
        return;
    get->abort();
    get->deleteLater();
    m_timeout->stop();
    // Spaced from the answer too: the service then sees a second between two requests however
    // long the first one took to reach it.
    paced(Clock::now());
    Request request = std::exchange(m_current, {});

    if (result.status == 503 && !request.retried) {
        const milliseconds wait = result.retryAfter
                                      ? milliseconds(std::int64_t{*result.retryAfter} * 1000)
                                      : m_rules.retryAfter;
        if (wait <= m_rules.longestRetry) {
            request.retried = true;
            again(std::move(request), wait);
            return;
        }
    }
    // Closed before any answer: the request failed, and is tried once more.
    if (result.dropped && !request.resent) {
        request.resent = true;
        again(std::move(request), m_rules.spacing);
        return;
    }
    if (isRedirect(result.status) && result.location.isValid() && !result.location.isEmpty()) {
        const QUrl target = request.url.resolved(result.location);
        follow(std::move(request), target);
        return;
    }
    WebReply answer;
    answer.status = result.status;
    answer.body = std::move(result.body);
    answer.error = std::move(result.error);
    end(std::move(request), std::move(answer));
}

void WebClient::again(Request request, milliseconds wait)
{
    request.notBefore = Clock::now() + wait;
    m_waiting.push_front(std::move(request));
    schedule();
}

void WebClient::follow(Request request, const QUrl &target)
{
    WebReply refused;
    if (request.hops >= kMostHops) {
        refused.error = QStringLiteral("more than %1 redirects").arg(kMostHops);
    } else if (request.url.scheme() == QLatin1String("https") &&
               target.scheme() != QLatin1String("https")) {
        refused.error = QStringLiteral("a redirect from https to %1").arg(target.scheme());
    } else if (target.scheme() != QLatin1String("http") &&
               target.scheme() != QLatin1String("https")) {
        refused.error = QStringLiteral("a redirect to %1").arg(target.toDisplayString());
    } else {
        request.url = target;
        ++request.hops;
        request.resent = false; // each hop is a request of its own
        again(std::move(request), milliseconds(0));
        return;
    }
    end(std::move(request), std::move(refused));
}

void WebClient::end(Request request, WebReply answer)
{
    // `done` may start the next request or cancel; the queue moves on only after it.
    if (request.done)
        request.done(answer);
    schedule();
}

} // namespace discnames
