#pragma once
// Where names are looked up, and the requests that are sent there.
//
// Contract
// - Units: roots are URLs without a trailing slash needed (one is dropped); what is sent is the
//   disc ID and its table of contents, nothing else about the user or the machine.
// - Threads: any; pure functions.
// - Failures: none; a root that is not an http or https URL turns lookups off (usable()).

#include "discnames/disc_id.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace discnames
{

struct LookupSettings {
    bool online = true;
    QString server = QStringLiteral("https://musicbrainz.org");
    QString coverArt = QStringLiteral("https://coverartarchive.org");
    friend bool operator==(const LookupSettings &, const LookupSettings &) = default;
};

// The settings file's section [Lookup] as read: whether Online leaves lookups on, and the raw
// values of Server and CoverArt (absent or empty: the defaults).
LookupSettings lookupSettingsFrom(bool online, const QString &server, const QString &coverArt);

// Whether lookups go out at all: online and the server an http(s) URL.
bool usable(const LookupSettings &settings);

// GET <Server>/ws/2/discid/<id>?inc=recordings+artist-credits&fmt=json&cdstubs=no, and with
// `fuzzy` the TOC too (toc=...), which has the service match the TOC when the ID is unknown.
QUrl discIdUrl(const LookupSettings &settings, const DiscId &disc, bool fuzzy);
// <CoverArt>/release/<release>/front-250: the release's front cover, 250 pixels wide.
QUrl coverUrl(const LookupSettings &settings, const QString &release);

// "Vinora/<version> ( <contact URL> )", as the web service asks of every client.
QByteArray userAgent();

} // namespace discnames
