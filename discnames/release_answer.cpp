#include "discnames/release_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace discnames
{

namespace
{

QString text(const QJsonValue &value)
{
    QString s = value.toString();
    for (QChar &c : s) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return s.trimmed();
}

// Names and join phrases as the service writes a credit ("A feat. B").
QString credit(const QJsonValue &value)
{
    QString joined;
    for (const QJsonValue &part : value.toArray()) {
        const QJsonObject name = part.toObject();
        joined += name.value(QLatin1String("name")).toString();
        joined += name.value(QLatin1String("joinphrase")).toString();
    }
    return text(QJsonValue(joined));
}

// Lower-case 8-4-4-4-12 hex. Checked by hand: a regular expression would bring the PCRE
// library's pages (over 0.3 MiB) into the player for this one test.
bool isMbid(const QString &id)
{
    if (id.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const char16_t c = id.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

AnswerTrack trackOf(const QJsonObject &track)
{
    const QJsonObject recording = track.value(QLatin1String("recording")).toObject();
    AnswerTrack read;
    read.title = text(track.value(QLatin1String("title")));
    if (read.title.isEmpty())
        read.title = text(recording.value(QLatin1String("title")));
    read.artist = credit(track.value(QLatin1String("artist-credit")));
    if (read.artist.isEmpty())
        read.artist = credit(recording.value(QLatin1String("artist-credit")));
    const QJsonValue length = track.value(QLatin1String("length"));
    if (length.isDouble() && length.toDouble() >= 0 && length.toDouble() < 1e9)
        read.lengthMs = static_cast<std::int64_t>(length.toDouble());
    return read;
}

AnswerMedium mediumOf(const QJsonObject &medium)
{
    AnswerMedium read;
    for (const QJsonValue &disc : medium.value(QLatin1String("discs")).toArray()) {
        const QString id = disc.toObject().value(QLatin1String("id")).toString();
        if (!id.isEmpty())
            read.discIds.append(id);
    }
    for (const QJsonValue &track : medium.value(QLatin1String("tracks")).toArray())
        read.tracks.push_back(trackOf(track.toObject()));
    return read;
}

} // namespace

std::optional<Answer> readAnswer(const QByteArray &body)
{
    if (body.size() > kMaxAnswerBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue releases = document.object().value(QLatin1String("releases"));
    if (!releases.isArray())
        return std::nullopt;
    Answer answer;
    for (const QJsonValue &value : releases.toArray()) {
        const QJsonObject release = value.toObject();
        AnswerRelease read;
        read.id = release.value(QLatin1String("id")).toString();
        if (!isMbid(read.id))
            continue;
        read.title = text(release.value(QLatin1String("title")));
        read.artist = credit(release.value(QLatin1String("artist-credit")));
        read.status = text(release.value(QLatin1String("status")));
        read.date = text(release.value(QLatin1String("date")));
        for (const QJsonValue &medium : release.value(QLatin1String("media")).toArray())
            read.media.push_back(mediumOf(medium.toObject()));
        answer.releases.push_back(std::move(read));
    }
    return answer;
}

} // namespace discnames
