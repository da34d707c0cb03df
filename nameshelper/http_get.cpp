/*
 * Fetches one URL over a plain or TLS socket and parses the HTTP/1.x answer itself. start()
 * connects, send() writes the request, and readIn() gathers bytes in m_in, trying answer() on the
 * whole buffer after each arrival. When the connection closes or fails, ended() tries once more,
 * now accepting a body that only the close delimits. Both report through finish(), which lets a
 * single result out; m_finished, also set by abort(), shuts out later ones.
 */
#include "nameshelper/http_get.h"

#include <QSslSocket>

namespace discnames
{

namespace
{

// Room for the head and chunk framing on top of the body's bound: with a bound of 1,000,000 bytes,
// readIn() gives up past 1,065,536.
constexpr qint64 kMostHeadBytes = 64 * 1024;

struct Head {
    int status = 0;
    qint64 length = -1; // Content-Length; -1 without
    bool chunked = false;
    QUrl location;
    std::optional<int> retryAfter;
};

// Takes the head without its closing blank line. Lines are split at the line feed and trimmed of
// the carriage return. A bad status line or Content-Length rejects the whole head, while an
// unreadable Retry-After is merely left unset. Of a repeated Content-Length, the last counts.
std::optional<Head> headOf(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
        return std::nullopt;
    Head head;
    bool ok = false;
    head.status = statusLine[1].toInt(&ok);
    if (!ok || head.status < 100 || head.status > 999)
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            head.length = value.toLongLong(&ok);
            if (!ok || head.length < 0)
                return std::nullopt;
        } else if (name == "transfer-encoding") {
            head.chunked = value.toLower().contains("chunked");
        } else if (name == "location") {
            head.location = QUrl::fromEncoded(value);
        } else if (name == "retry-after") {
            const int seconds = value.toInt(&ok);
            if (ok && seconds >= 0)
                head.retryAfter = seconds;
        }
    }
    return head;
}

// The chunked body in `in`; nothing while it is not whole (or is not chunked at all).
std::optional<QByteArray> unchunked(const QByteArray &in)
{
    QByteArray body;
    qsizetype at = 0;
    while (true) {
        const qsizetype lineEnd = in.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // Sizes are hexadecimal, with extensions after a semicolon dropped: "1a;x=1" is 26 bytes.
        // For "5\r\nhello\r\n0\r\n\r\n", the data starts at 3, the next size line at 3 + 5 + 2 =
        // 10, and its 0 ends the body without waiting for trailers.
        const qint64 size =
            in.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return std::nullopt;
        at = lineEnd + 2;
        if (size == 0)
            return body;
        if (in.size() < at + size + 2)
            return std::nullopt;
        body += in.mid(at, size);
        at += size + 2;
    }
}

} // namespace

HttpGet::HttpGet(QUrl url, QByteArray userAgent, qint64 maxBytes, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_userAgent(std::move(userAgent)),
      m_maxBytes(maxBytes)
{
}

HttpGet::~HttpGet()
{
    abort();
}

void HttpGet::start()
{
    m_socket = new QSslSocket(this);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpGet::readIn);
    connect(m_socket, &QSslSocket::disconnected, this, [this] { ended(QString()); });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this] { ended(m_socket->errorString()); });
    const bool tls = m_url.scheme() == QLatin1String("https");
    const quint16 port = static_cast<quint16>(m_url.port(tls ? 443 : 80));
    if (tls) {
        // Over TLS the request waits for encrypted, not connected, so nothing of it is written
        // before the handshake is done.
        connect(m_socket, &QSslSocket::encrypted, this, &HttpGet::send);
        m_socket->connectToHostEncrypted(m_url.host(), port);
    } else {
        connect(m_socket, &QSslSocket::connected, this, &HttpGet::send);
        m_socket->connectToHost(m_url.host(), port);
    }
}

// The socket is disconnected from this object before its own abort(), so closing it cannot call
// back into ended(). deleteLater() is needed because this can run inside one of the socket's
// signals. A second call finds no socket and does nothing.
void HttpGet::abort()
{
    m_finished = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void HttpGet::send()
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    m_sent = true;
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nUser-Agent: " + m_userAgent +
                    "\r\nAccept: application/json, image/*\r\nConnection: close\r\n\r\n");
}

void HttpGet::readIn()
{
    m_in += m_socket->readAll();
    if (m_in.size() > m_maxBytes + kMostHeadBytes) {
        Result result;
        result.tooLarge = true;
        result.error = QStringLiteral("the answer is over %1 bytes").arg(m_maxBytes);
        finish(std::move(result));
        return;
    }
    if (std::optional<Result> whole = answer(false))
        finish(std::move(*whole));
}

void HttpGet::ended(const QString &why)
{
    if (m_finished || !m_socket)
        return;
    m_in += m_socket->readAll();
    if (std::optional<Result> whole = answer(true)) {
        finish(std::move(*whole));
        return;
    }
    Result result;
    // A connection or handshake that failed before send() does not count as dropped, nor does one
    // that brought even a single byte.
    result.dropped = m_sent && m_in.isEmpty();
    result.error =
        why.isEmpty() ? QStringLiteral("the connection ended before the answer did") : why;
    if (!result.dropped && why.isEmpty())
        result.error = QStringLiteral("the connection ended within the answer");
    finish(std::move(result));
}

std::optional<HttpGet::Result> HttpGet::answer(bool closed) const
{
    const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const std::optional<Head> head = headOf(m_in.left(headEnd));
    Result result;
    if (!head) {
        result.error = QStringLiteral("the answer is not HTTP");
        return result;
    }
    const QByteArray rest = m_in.mid(headEnd + 4);
    std::optional<QByteArray> body;
    // Chunked goes before Content-Length when both are given. A length of 10 with 7 bytes in is
    // not whole even once closed; with 12 in, the last 2 are cut off.
    if (head->chunked)
        body = unchunked(rest);
    else if (head->length >= 0 && rest.size() >= head->length)
        body = rest.left(head->length);
    else if (head->length < 0 && closed)
        body = rest; // ends with the connection
    if (!body)
        return std::nullopt;
    // readIn() bounds the raw bytes, head allowance included, so a body of 1,500 bytes against a
    // bound of 1,000 gets past it and is caught here.
    if (body->size() > m_maxBytes) {
        result.tooLarge = true;
        result.error = QStringLiteral("the answer is over %1 bytes").arg(m_maxBytes);
        return result;
    }
    result.status = head->status;
    result.body = std::move(*body);
    result.location = head->location;
    result.retryAfter = head->retryAfter;
    return result;
}

void HttpGet::finish(Result result)
{
    if (m_finished)
        return;
    // Ends the connection and sets m_finished before the signal, so nothing from the socket can
    // follow the result.
    abort();
    Q_EMIT done(result);
}

} // namespace discnames
