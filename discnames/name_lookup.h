#pragma once
// Names for a disc that carries none: from the cache at once when the disc was seen before,
// else from the web service through the names helper, a process of its own (vinora-names,
// nameshelper/), which writes what it finds into the cache; the player reads it from there.
// The player itself carries no network code.
//
// Contract
// - Units: a disc is its table of contents; names are cdaudio::DiscTitles (UTF-8, one entry
//   per TOC track), the cover a file in the cache.
// - Threads: the user-interface thread, which must run an event loop. Nothing waits: every call
//   returns at once (but for a helper being ended, which is killed and reaped), and the names
//   come later with namesChanged().
// - Lifecycle: lookUp() starts on a disc (again only once cancel() stopped it, or for another
//   disc). It starts a helper only when the cache holds nothing usable for the disc and the
//   settings let lookups go out; at most one helper runs. Each line the helper writes, and its end,
//   are news: the cache is read again; an answer the cache could not keep comes over the helper's
//   output instead ("answer N" and its N bytes, bounded as a cached one). The holder tells it of
//   every change of the device's disc (discIs()): once that is another disc (or none), the lookup
//   stops. cancel(), discIs() of another disc and the destructor kill the helper; names already
//   found stay with their disc. Settings apply from the next lookUp().
// - Failures: none thrown and none shown. Whatever the helper meets (see nameshelper/web_lookup.h)
//   leaves the disc without names, or the names without a cover; a helper that cannot be started,
//   ends by a signal or runs past its bound (Options::bound; it is killed then) is said so. At most
//   one line on stderr per disc, the helper's own included.

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "discnames/lookup_settings.h"
#include "discnames/names_cache.h"

#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

namespace discnames
{

struct Answer;

class NameLookup : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString cacheFolder = NamesCache::defaultFolder();
        QString helper = defaultHelper();
        // How long a helper may run. VINORA_NAMES_BOUND_MS sets it, for tests only.
        std::chrono::milliseconds bound = defaultBound();
    };
    // $VINORA_NAMES_HELPER, else vinora-names where the package puts it beside the program.
    static QString defaultHelper();
    static std::chrono::milliseconds defaultBound();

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
    // True while a helper runs.
    bool running() const { return m_helper != nullptr; }
    // The helper's process ID; 0 when none runs. For tests and diagnostics.
    qint64 helperPid() const;

    // The names found for `toc`; none for any other disc, or before they are in.
    cdaudio::DiscTitles titlesFor(const cdaudio::Toc &toc) const;
    // The path of the cover of `toc`; empty without one.
    QString coverFor(const cdaudio::Toc &toc) const;

Q_SIGNALS:
    void namesChanged();

private:
    void start();
    // Takes what the cache holds for the disc; true when nothing more is to be asked for.
    bool readCache();
    // Takes the names `answer` gives the disc; false when it gives none.
    bool useAnswer(const Answer &answer);
    void startHelper();
    // Takes the helper's news on its stdout: "names", "cover", or "answer N" and N bytes.
    void heardFromHelper();
    void helperEnded(int code, QProcess::ExitStatus status);
    void helperFailed(QProcess::ProcessError error);
    void endHelper();
    void report(const QString &line);
    QString id() const;

    Options m_options;
    NamesCache m_cache;
    LookupSettings m_settings;
    QProcess *m_helper = nullptr; // the one running
    QTimer *m_bound = nullptr;
    bool m_overBound = false;
    QByteArray m_heard; // the helper's stdout not yet taken

    cdaudio::Toc m_toc;           // the disc of the last lookUp()
    std::optional<DiscId> m_disc; // its ID, when it has one
    bool m_started = false;       // a lookup of m_toc began and was not cancelled
    std::optional<cdaudio::DiscTitles> m_titles;
    QString m_cover;
    QSet<QString> m_reported; // discs whose failure went to stderr
};

} // namespace discnames
