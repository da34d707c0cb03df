#include "discnames/lookup_settings.h"

namespace discnames
{

namespace
{

QString root(const QString &value, const QString &fallback)
{
    QString text = value.trimmed();
    if (text.isEmpty())
        return fallback;
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

bool webUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

LookupSettings lookupSettingsFrom(bool online, const QString &server, const QString &coverArt)
{
    const LookupSettings defaults;
    LookupSettings settings;
    settings.online = online;
    settings.server = root(server, defaults.server);
    settings.coverArt = root(coverArt, defaults.coverArt);
    return settings;
}

bool usable(const LookupSettings &settings)
{
    return settings.online && webUrl(settings.server);
}

QUrl discIdUrl(const LookupSettings &settings, const DiscId &disc, bool fuzzy)
{
    // The ID's alphabet (A-Z a-z 0-9 . _ -) and the TOC's (digits and +) need no escaping; a
    // literal + in a query is what the service reads as the TOC's separator.
    QString query = QStringLiteral("inc=recordings+artist-credits&fmt=json&cdstubs=no");
    if (fuzzy)
        query += QStringLiteral("&toc=") + QString::fromStdString(disc.toc);
    return QUrl(settings.server + QStringLiteral("/ws/2/discid/") +
                    QString::fromStdString(disc.id) + QLatin1Char('?') + query,
                QUrl::StrictMode);
}

QUrl coverUrl(const LookupSettings &settings, const QString &release)
{
    return QUrl(settings.coverArt + QStringLiteral("/release/") + release +
                    QStringLiteral("/front-250"),
                QUrl::StrictMode);
}

QByteArray userAgent()
{
    return QByteArrayLiteral("Vinora/" VINORA_VERSION " ( https://github.com/vinora/vinora )");
}

} // namespace discnames
