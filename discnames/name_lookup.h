#pragma once
// Names for a disc that carries none: from the cache at once when the disc was seen before,
// else from the web service (then its cover from the cover archive), in the background.
//
// Contract
// - Units: a disc is its table of contents; names are cdaudio::DiscTitles (UTF-8, one entry
//   per TOC track), the cover a file in the cache.
// - Threads: the user-interface thread, which must run an event loop. Nothing waits: every call
//   returns at once, and the names come later with namesChanged().
// - Lifecycle: lookUp() starts on a disc (again only once cancel() stopped it, or for another
//   disc). The holder tells it of every change of the device's disc (discIs()): once that is
//   another disc (or none), the lookup stops. cancel() stops any request in flight; names
//   already found stay with their disc. Settings apply from the next lookUp().
// - Failures: none thrown and none shown. Without an answer (no network, refused, reset, silent,
//   an error status, a body that is not the service's, too large) the disc has no names, and a
//   cover that cannot be had leaves the names without one; at most one line on stderr per disc.
//   "Not found" and "no cover" are remembered a day, other failures are tried again at the next
//   lookUp() of the disc.

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "discnames/lookup_settings.h"
#include "discnames/names_cache.h"
#include "discnames/web_client.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace discnames
{

struct Answer;

class NameLookup : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString cacheFolder = NamesCache::defaultFolder();
        WebRules rules;
    };

    explicit NameLookup(QObject *parent = nullptr);
    explicit NameLookup(Options options, QObject *parent = nullptr);
    ~NameLookup() override;

    void setSettings(const LookupSettings &settings) { m_settings = settings; }
    const LookupSettings &settings() const { return m_settings; }

    // The disc `toc` is in and has no titles of its own: find its names.
    void lookUp(const cdaudio::Toc &toc);
    // The device's disc is now `toc` (empty: none, or no device): a lookup of another stops.
    void discIs(const cdaudio::Toc &toc);
    void cancel();
    // True while a request is waiting or in flight.
    bool running() const { return m_running; }

    // The names found for `toc`; none for any other disc, or before they are in.
    cdaudio::DiscTitles titlesFor(const cdaudio::Toc &toc) const;
    // The path of the cover of `toc`; empty without one.
    QString coverFor(const cdaudio::Toc &toc) const;

Q_SIGNALS:
    void namesChanged();

private:
    void start();
    void request(const QUrl &url, qint64 maxBytes, void (NameLookup::*then)(const WebReply &));
    void answerIn(const WebReply &reply);
    void fuzzyAnswerIn(const WebReply &reply);
    void takeAnswer(const WebReply &reply, bool fuzzy);
    // Takes the names `answer` gives the disc; false when it gives none.
    bool useAnswer(const Answer &answer);
    void coverStage();
    void coverIn(const WebReply &reply);
    void notFound();
    void fail(const QString &what, const QUrl &url, const QString &why);
    void stop();
    QString id() const;

    NamesCache m_cache;
    WebClient m_client;
    LookupSettings m_settings;

    cdaudio::Toc m_toc;           // the disc of the last lookUp()
    std::optional<DiscId> m_disc; // its ID, when it has one
    bool m_started = false;       // a lookup of m_toc began and was not cancelled
    bool m_running = false;       // ... and waits for the network
    QString m_release;            // the chosen release
    std::optional<cdaudio::DiscTitles> m_titles;
    QString m_cover;
    QSet<QString> m_reported; // discs whose failure went to stderr
};

} // namespace discnames
