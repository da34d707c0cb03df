#pragma once
// One HTTP/1.1 GET on a connection of its own (Connection: close), over TLS for https, with the
// system's certificates and the host's name checked. The web client's one way onto the wire:
// a request is sent once, and whatever happens to it is its answer (Qt's access manager would
// resend one whose connection dropped, at once and unseen).
//
// Contract
// - Units: sizes in bytes. Threads: the thread that owns it, with an event loop.
// - Lifecycle: start() once; done() comes once, later, from the event loop; abort() and the
//   destructor end the connection and done() never comes.
// - Failures: none thrown; see Result.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QSslSocket;

namespace discnames
{

class HttpGet : public QObject
{
    Q_OBJECT
public:
    struct Result {
        int status = 0;                // 0: no whole answer
        QByteArray body;               // of an answer of any status
        QString error;                 // why there is no answer
        bool dropped = false;          // the connection, made, ended before any byte of an answer
        bool tooLarge = false;         // the body is over the bound
        QUrl location;                 // of a redirect, as sent (may be relative)
        std::optional<int> retryAfter; // seconds
    };

    HttpGet(QUrl url, QByteArray userAgent, qint64 maxBytes, QObject *parent = nullptr);
    ~HttpGet() override;
    void start();
    void abort();

Q_SIGNALS:
    void done(const discnames::HttpGet::Result &result);

private:
    void send();
    void readIn();
    void ended(const QString &why);
    // The answer, when the bytes in hold a whole one; `closed`: the connection ended.
    std::optional<Result> answer(bool closed) const;
    void finish(Result result);

    QUrl m_url;
    QByteArray m_userAgent;
    qint64 m_maxBytes;
    QSslSocket *m_socket = nullptr;
    QByteArray m_in;
    bool m_sent = false; // connected, and the request written
    bool m_finished = false;
};

} // namespace discnames
