// The web client against the test kit's stand-in web service: what it makes of each kind of
// answer, the service's rules (User-Agent, one request a second, a 503 tried once more after its
// Retry-After), the time-out, and cancelling.

#include "discnames/lookup_settings.h"
#include "nameshelper/web_client.h"
#include "support/web_stand_in.h"

#include <QTest>

#include <chrono>
#include <optional>

using discnames::WebClient;
using discnames::WebReply;
using discnames::WebRules;
using testkit::WebStandIn;
using namespace std::chrono_literals;

// QTest::addColumn and QFETCH carry these types through Qt's meta-type system, which needs them
// declared.
Q_DECLARE_METATYPE(WebStandIn::Answer)
Q_DECLARE_METATYPE(std::vector<WebStandIn::Answer>)

namespace
{

QUrl urlOf(const WebStandIn &server, const std::string &path)
{
    return QUrl(QString::fromStdString(server.root() + path));
}

// Gets `path` and waits for the answer; nothing when none came within the wait.
std::optional<WebReply> fetch(WebClient &client, const QUrl &url, qint64 maxBytes = 1 << 20,
                              std::chrono::milliseconds wait = 30s)
{
    std::optional<WebReply> result;
    // The reply comes through the event loop, which qWaitFor keeps running until the callback has
    // filled `result` or the wait is over.
    client.get(url, maxBytes, [&](const WebReply &reply) { result = reply; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, static_cast<int>(wait.count()));
    return result;
}

// `a` is the earlier request. The cast drops fractions, so 999.9 ms counts as 999 and fails a
// check for one second.
std::chrono::milliseconds gap(const WebStandIn::Request &a, const WebStandIn::Request &b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at);
}

} // namespace

class WebClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void refused();
    void oneRequestASecondNamingVinora();
    void serviceUnavailableIsTriedOnceMore_data();
    void serviceUnavailableIsTriedOnceMore();
    void everyRequestOnTheWireIsSpaced_data();
    void everyRequestOnTheWireIsSpaced();
    void silenceEndsInTheTimeOut();
    void cancelledRequestsNeverAnswer();
};

// Rows are built around the bound of 1000 bytes that answers() passes. Status 0 goes with an empty
// body: a reply that broke off or grew too long hands over none of its bytes.
void WebClientTest::answers_data()
{
    QTest::addColumn<WebStandIn::Answer>("answer");
    QTest::addColumn<int>("status"); // 0: no answer
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ok") << WebStandIn::json("{\"releases\":[]}") << 200
                        << QByteArray("{\"releases\":[]}");
    QTest::newRow("not_found") << WebStandIn::json("{\"error\":\"Not Found\"}", 404) << 404
                               << QByteArray("{\"error\":\"Not Found\"}");
    QTest::newRow("server_error") << WebStandIn::json("oops", 500) << 500 << QByteArray("oops");
    // 800 bytes stay under the bound, so it is the reset that fails this row and not the length.
    WebStandIn::Answer reset = WebStandIn::json(std::string(800, 'x'));
    reset.fault = WebStandIn::Answer::Fault::ResetInBody;
    QTest::newRow("reset_mid_body") << reset << 0 << QByteArray();
    WebStandIn::Answer closed;
    closed.fault = WebStandIn::Answer::Fault::Close;
    QTest::newRow("closed_without_a_word") << closed << 0 << QByteArray();
    // One byte over the bound fails the request, while the next row's 1000 bytes, exactly at it,
    // come through whole.
    QTest::newRow("over_the_bound")
        << WebStandIn::json(std::string(1001, 'x')) << 0 << QByteArray();
    QTest::newRow("at_the_bound") << WebStandIn::json(std::string(1000, 'x')) << 200
                                  << QByteArray(1000, 'x');
    // The expected body is the one answers() serves at /final, so the client has to follow the
    // redirect and report the last hop only.
    QTest::newRow("redirected") << WebStandIn::redirect("/final") << 200 << QByteArray("the image");
}

void WebClientTest::answers()
{
    QFETCH(WebStandIn::Answer, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    WebStandIn server;
    server.on("/thing", answer);
    WebStandIn::Answer final;
    final.body = "the image";
    server.on("/final", final);
    WebClient client(discnames::userAgent());
    const auto reply = fetch(client, urlOf(server, "/thing"), 1000);
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    QCOMPARE(reply->body, body);
    // An HTTP error status is still an answer: 404 and 500 arrive with their body and no error
    // text. The text is set only when the status is 0.
    QCOMPARE(reply->error.isEmpty(), status != 0);
}

void WebClientTest::refused()
{
    WebStandIn server;
    server.refuse();
    WebClient client(discnames::userAgent());
    const auto reply = fetch(client, urlOf(server, "/thing"));
    QVERIFY(reply);
    QCOMPARE(reply->status, 0);
    QVERIFY(!reply->error.isEmpty());
}

void WebClientTest::oneRequestASecondNamingVinora()
{
    WebStandIn server;
    WebClient client(discnames::userAgent());
    int answered = 0;
    // All three are asked for at once, without waiting in between, so the order and the spacing
    // seen in the log are the client's own doing. The paths have no answer set up, which doesn't
    // matter as any reply is counted.
    for (const char *path : {"/a", "/b", "/c"})
        client.get(urlOf(server, path), 1000, [&](const WebReply &) { ++answered; });
    QTRY_COMPARE_WITH_TIMEOUT(answered, 3, 20000);
    const auto log = server.requests();
    QCOMPARE(log.size(), std::size_t{3});
    QCOMPARE(log[0].path + log[1].path + log[2].path, std::string("/a/b/c"));
    for (const auto &request : log)
        QCOMPARE(QByteArray::fromStdString(request.userAgent), discnames::userAgent());
    QVERIFY(gap(log[0], log[1]) >= 1s);
    QVERIFY(gap(log[1], log[2]) >= 1s);
}

void WebClientTest::serviceUnavailableIsTriedOnceMore_data()
{
    QTest::addColumn<std::vector<WebStandIn::Answer>>("answers");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("waitMs"); // at least, between the two requests

    WebStandIn::Answer busy = WebStandIn::json("busy", 503);
    WebStandIn::Answer busyFor3 = busy;
    busyFor3.headers.emplace_back("Retry-After", "3");
    const WebStandIn::Answer ok = WebStandIn::json("{}");
    QTest::newRow("retry_after") << std::vector{busyFor3, ok} << 200 << 3000;
    QTest::newRow("no_retry_after") << std::vector{busy, ok} << 200 << 2000;
    // The third answer is there to show it is not fetched: after a second 503 the client gives up
    // and reports 503, with two requests in the log.
    QTest::newRow("busy_twice") << std::vector{busy, busy, ok} << 503 << 2000;
}

void WebClientTest::serviceUnavailableIsTriedOnceMore()
{
    QFETCH(std::vector<WebStandIn::Answer>, answers);
    QFETCH(int, status);
    QFETCH(int, waitMs);
    WebStandIn server;
    server.on("/busy", answers);
    WebClient client(discnames::userAgent());
    const auto reply = fetch(client, urlOf(server, "/busy"));
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    const auto log = server.requests();
    // Two in every row: the first try and one more, whether the second succeeds or not.
    QCOMPARE(log.size(), std::size_t{2});
    QVERIFY(gap(log[0], log[1]) >= std::chrono::milliseconds(waitMs));
}

// Whatever sends a request again (a redirect hop, a dropped connection, a 503, the next request
// of a lookup), the stand-in's log shows a second at least between any two, and the hops and
// resends stop where the rules say.
void WebClientTest::everyRequestOnTheWireIsSpaced_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("then"); // asked for once the first is answered; may be empty
    QTest::addColumn<int>("requests");     // in the stand-in's log, all told
    QTest::addColumn<int>("status");       // of the first
    QTest::addColumn<int>("gapMs");        // at least, between any two in the log

    // /chain leads to /chain/2 and that to /end, which makes three requests for one reply.
    QTest::newRow("redirect_chain_of_2")
        << std::string("/chain") << std::string() << 3 << 200 << 1000;
    // The first request and three redirects followed make 4; then the client stops and reports a
    // failure.
    QTest::newRow("redirect_loop") << std::string("/loop") << std::string() << 4 << 0 << 1000;
    QTest::newRow("dropped_before_the_answer")
        << std::string("/dropped") << std::string() << 2 << 200 << 1000;
    // A dropped connection is tried again once, so a second drop ends in status 0 after two
    // requests.
    QTest::newRow("dropped_twice") << std::string("/gone") << std::string() << 2 << 0 << 1000;
    QTest::newRow("busy_retry_after") << std::string("/busy") << std::string() << 2 << 200 << 2000;
    // One request for /names and three for the chain make 4. The spacing must also hold across the
    // two calls of get().
    QTest::newRow("names_then_cover")
        << std::string("/names") << std::string("/chain") << 4 << 200 << 1000;
}

void WebClientTest::everyRequestOnTheWireIsSpaced()
{
    QFETCH(std::string, path);
    QFETCH(std::string, then);
    QFETCH(int, requests);
    QFETCH(int, status);
    QFETCH(int, gapMs);
    WebStandIn server;
    server.on("/chain", WebStandIn::redirect("/chain/2"));
    // A full address here and a bare path above, so both forms of redirect target are covered.
    server.on("/chain/2", WebStandIn::redirect(server.root() + "/end", 302));
    server.on("/end", WebStandIn::json("{}"));
    server.on("/loop", WebStandIn::redirect("/loop"));
    WebStandIn::Answer dropped;
    dropped.fault = WebStandIn::Answer::Fault::Close;
    // The answers of a list are given in turn: the first request is dropped and the resend gets
    // the JSON.
    server.on("/dropped", std::vector{dropped, WebStandIn::json("{}")});
    server.on("/gone", dropped);
    WebStandIn::Answer busy = WebStandIn::json("busy", 503);
    busy.headers.emplace_back("Retry-After", "2");
    server.on("/busy", std::vector{busy, WebStandIn::json("{}")});
    server.on("/names", WebStandIn::json("{}"));

    WebClient client(discnames::userAgent());
    std::optional<WebReply> first;
    std::optional<WebReply> second;
    // The second request is made from inside the first one's callback, so get() has to work while
    // a reply is being delivered.
    client.get(urlOf(server, path), 1000, [&](const WebReply &reply) {
        first = reply;
        if (!then.empty())
            client.get(urlOf(server, then), 1000, [&](const WebReply &next) { second = next; });
    });
    QTRY_VERIFY_WITH_TIMEOUT(first && (then.empty() || second), 30000);
    QCOMPARE(first->status, status);
    QCOMPARE(first->error.isEmpty(), status != 0);
    // Longer than the one-second spacing, so a surplus request that was waiting its turn would
    // have reached the log before it is counted.
    QTest::qWait(1200); // nothing more goes out
    const auto log = server.requests();
    QCOMPARE(log.size(), std::size_t(requests));
    for (std::size_t i = 1; i < log.size(); ++i)
        QVERIFY2(gap(log[i - 1], log[i]) >= std::chrono::milliseconds(gapMs),
                 qPrintable(QStringLiteral("request %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(gap(log[i - 1], log[i]).count())));
}

void WebClientTest::silenceEndsInTheTimeOut()
{
    WebStandIn server;
    WebStandIn::Answer silent;
    silent.fault = WebStandIn::Answer::Fault::Silent;
    server.on("/silent", silent);
    WebRules rules;
    // Cut to half a second to keep the test short, and far below the 30 s that fetch() waits, so
    // the reply seen is the client's own time-out.
    rules.timeout = 500ms;
    WebClient client(discnames::userAgent(), rules);
    const auto reply = fetch(client, urlOf(server, "/silent"));
    QVERIFY(reply);
    QCOMPARE(reply->status, 0);
    QVERIFY(reply->error.contains(QStringLiteral("no answer")));
    // The client goes on with the next request.
    const auto next = fetch(client, urlOf(server, "/next"));
    QVERIFY(next);
    QCOMPARE(next->status, 404);
}

void WebClientTest::cancelledRequestsNeverAnswer()
{
    WebStandIn server;
    WebStandIn::Answer slow = WebStandIn::json("{}");
    slow.delay = 300ms;
    server.on("/slow", slow);
    WebClient client(discnames::userAgent());
    int answered = 0;
    client.get(urlOf(server, "/slow"), 1000, [&](const WebReply &) { ++answered; });
    client.get(urlOf(server, "/queued"), 1000, [&](const WebReply &) { ++answered; });
    QTRY_COMPARE(server.requests().size(), std::size_t{1});
    client.cancel();
    QTest::qWait(1500); // past the slow answer and the next request's turn
    QCOMPARE(answered, 0);
    // Still one: the queued request was dropped and not merely left without a callback.
    QCOMPARE(server.requests().size(), std::size_t{1});
    // Usable again after a cancel.
    QVERIFY(fetch(client, urlOf(server, "/slow")));
}

// The waits need an event loop but no display, which a main function with a QCoreApplication
// provides.
QTEST_GUILESS_MAIN(WebClientTest)
#include "tst_web_client.moc"
