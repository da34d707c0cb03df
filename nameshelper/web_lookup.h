#pragma once
// The names of one disc from the web service, then its cover from the cover archive, into the
// names cache: the lookup the names helper (nameshelper/) runs, in a process of its own.
//
// Contract
// - Units: a disc is its table of contents; what is found is files in the cache
//   (names_cache.h): the service's answer, the cover, the "not found" and "no cover" markers.
// - Threads: the thread that owns it, which must run an event loop; run() returns at once.
// - Lifecycle: run() once. What the cache holds already is used: a readable answer is not asked
//   for again, a cover there or a marker younger than a day ends that stage. namesStored() once
//   the answer is in the cache, coverStored() once the cover is, finished() once when nothing
//   more will be asked; the destructor drops any request in flight.
// - Failures: none thrown. Without an answer (no network, refused, reset, silent, an error
//   status, a body that is not the service's, too large) the disc has no names, and a cover
//   that cannot be had leaves the names without one; one line on stderr says so. "Not found"
//   and "no cover" are remembered a day, other failures are tried again at the next run.

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "discnames/lookup_settings.h"
#include "discnames/names_cache.h"
#include "nameshelper/web_client.h"

#include <QObject>
#include <QString>

#include <optional>

namespace discnames
{

struct Answer;

class WebLookup : public QObject
{
    Q_OBJECT
public:
    WebLookup(cdaudio::Toc toc, LookupSettings settings, const QString &cacheFolder,
              WebRules rules = {}, QObject *parent = nullptr);
    ~WebLookup() override;

    void run();
    // The web client's pace across processes (web_client.h); before run().
    WebClient &client() { return m_client; }

Q_SIGNALS:
    void namesStored();
    // The answer that gave the names, which the cache could not keep.
    void namesNotKept(const QByteArray &answer);
    void coverStored();
    void finished();

private:
    void request(const QUrl &url, qint64 maxBytes, void (WebLookup::*then)(const WebReply &));
    void answerIn(const WebReply &reply);
    void fuzzyAnswerIn(const WebReply &reply);
    void takeAnswer(const WebReply &reply, bool fuzzy);
    // Takes the release `answer` gives the disc; false when it gives none.
    bool useAnswer(const Answer &answer);
    void coverStage();
    void coverIn(const WebReply &reply);
    void notFound();
    void fail(const QString &what, const QUrl &url, const QString &why);
    void end();
    QString id() const;

    cdaudio::Toc m_toc;
    std::optional<DiscId> m_disc;
    LookupSettings m_settings;
    NamesCache m_cache;
    WebClient m_client;
    QString m_release; // the chosen release
    bool m_ended = false;
};

} // namespace discnames
