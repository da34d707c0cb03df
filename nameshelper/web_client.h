#pragma once
// GET requests to the web service and the cover archive, as their rules ask: a User-Agent
// naming Vinora, at most one request a second on the wire (redirect hops, retries and resends
// included), a 503 tried once more after its Retry-After, a connection dropped before the
// answer tried once more, every request given up after a time-out.
//
// Contract
// - Units: times are std::chrono durations on the steady clock; sizes in bytes.
// - Threads: the thread that owns the object (the user-interface thread); every call returns at
//   once and `done` runs later on that thread, from its event loop, never from within get().
// - Lifecycle: the network is first touched by the first get(). cancel() and the destructor
//   drop every request, waiting or in flight; their `done` never runs.
// - Failures: none thrown. A request that gets no whole answer (refused, reset, no name,
//   the time-out, a body over its bound) ends with status 0 and an error text; an HTTP answer
//   of any status ends with that status and its body. Redirects are followed by the client
//   itself, each hop a request of its own (to at most 3, never from https to http); more end
//   the request with status 0. Qt's own resend of a dropped connection is never used.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "nameshelper/http_get.h"

class QTimer;

namespace discnames
{

struct WebReply {
    int status = 0; // HTTP status; 0: no answer
    QByteArray body;
    QString error; // why there is no answer, for the one line on stderr
};

struct WebRules {
    std::chrono::milliseconds spacing{1000}; // from a request's start, and its answer, to the next
    std::chrono::milliseconds timeout{10'000};      // per request, redirects included
    std::chrono::milliseconds retryAfter{2000};     // a 503 without a usable Retry-After
    std::chrono::milliseconds longestRetry{60'000}; // a longer Retry-After is not waited for
};

class WebClient : public QObject
{
public:
    using Done = std::function<void(const WebReply &)>;

    explicit WebClient(QByteArray userAgent, WebRules rules = {}, QObject *parent = nullptr);
    ~WebClient() override;

    void get(const QUrl &url, qint64 maxBytes, Done done);
    void cancel();
    // The pace across processes: the first request is spaced from `last` (a request another
    // client sent), and `paced` hears of every time the next one is spaced from (a request's
    // start, its answer).
    using Paced = std::function<void(std::chrono::steady_clock::time_point)>;
    void spaceFrom(std::chrono::steady_clock::time_point last);
    void onPaced(Paced paced) { m_paced = std::move(paced); }

private:
    struct Request {
        QUrl url;
        qint64 maxBytes = 0;
        Done done;
        bool retried = false; // a 503 was tried once more
        bool resent = false;  // a dropped connection was tried once more
        int hops = 0;         // redirects followed so far
        std::chrono::steady_clock::time_point notBefore{};
    };

    void schedule();
    void sendNext();
    void answered(HttpGet::Result result);
    // Queues `request` in front of the waiting requests, to go no sooner than `wait` from now
    // (and the spacing).
    void again(Request request, std::chrono::milliseconds wait);
    // A redirect hop to `target`, or the request's end when the rules refuse it.
    void follow(Request request, const QUrl &target);
    void end(Request request, WebReply answer);
    void paced(std::chrono::steady_clock::time_point at);

    QByteArray m_userAgent;
    WebRules m_rules;
    QTimer *m_pace = nullptr;
    std::deque<Request> m_waiting;
    std::chrono::steady_clock::time_point m_lastSent{}; // the last request's start or answer
    bool m_sentAny = false;
    Paced m_paced;
    HttpGet *m_inFlight = nullptr; // one at a time
    Request m_current;
    QTimer *m_timeout = nullptr;
};

} // namespace discnames
