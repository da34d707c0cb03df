#include "discnames/helper_call.h"

namespace discnames
{

namespace
{

// A track as number,start,sectors,audio,pre-emphasis.
QString trackText(const cdaudio::TocTrack &track)
{
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(track.number)
        .arg(track.start)
        .arg(track.sectors)
        .arg(track.audio ? 1 : 0)
        .arg(track.preemphasis ? 1 : 0);
}

std::optional<cdaudio::TocTrack> trackFrom(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {};
    cdaudio::TocTrack track;
    track.number = parts[0].toInt(&ok[0]);
    track.start = parts[1].toInt(&ok[1]);
    track.sectors = parts[2].toInt(&ok[2]);
    const int audio = parts[3].toInt(&ok[3]);
    const int preemphasis = parts[4].toInt(&ok[4]);
    for (bool each : ok)
        if (!each)
            return std::nullopt;
    if ((audio != 0 && audio != 1) || (preemphasis != 0 && preemphasis != 1))
        return std::nullopt;
    track.audio = audio == 1;
    track.preemphasis = preemphasis == 1;
    return track;
}

} // namespace

QStringList helperArguments(const HelperCall &call)
{
    QStringList arguments{QStringLiteral("--cache"),     call.cacheFolder,
                          QStringLiteral("--server"),    call.settings.server,
                          QStringLiteral("--cover-art"), call.settings.coverArt,
                          QStringLiteral("--bound-ms"),  QString::number(call.bound.count()),
                          QStringLiteral("--leadout"),   QString::number(call.toc.leadout)};
    for (const cdaudio::TocTrack &track : call.toc.tracks)
        arguments << QStringLiteral("--track") << trackText(track);
    return arguments;
}

std::optional<HelperCall> helperCallFrom(const QStringList &arguments)
{
    HelperCall call;
    bool cache = false, server = false, coverArt = false, leadout = false;
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString &word = arguments[i];
        const QString &value = arguments[i + 1];
        bool ok = true;
        if (word == QLatin1String("--cache")) {
            call.cacheFolder = value;
            cache = !value.isEmpty();
        } else if (word == QLatin1String("--server")) {
            call.settings.server = value;
            server = true;
        } else if (word == QLatin1String("--cover-art")) {
            call.settings.coverArt = value;
            coverArt = true;
        } else if (word == QLatin1String("--bound-ms")) {
            call.bound = std::chrono::milliseconds(value.toLongLong(&ok));
            ok = ok && call.bound.count() > 0;
        } else if (word == QLatin1String("--leadout")) {
            call.toc.leadout = value.toInt(&ok);
            leadout = ok;
        } else if (word == QLatin1String("--track")) {
            const std::optional<cdaudio::TocTrack> track = trackFrom(value);
            ok = track.has_value();
            if (track)
                call.toc.tracks.push_back(*track);
        } else {
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }
    if (arguments.size() % 2 != 0 || !cache || !server || !coverArt || !leadout ||
        call.toc.tracks.empty())
        return std::nullopt;
    return call;
}

} // namespace discnames
