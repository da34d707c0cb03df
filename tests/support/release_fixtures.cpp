#include "support/release_fixtures.h"

#include <cstdio>

namespace testkit
{

namespace
{

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string credit(const std::string &artist)
{
    return "[{\"name\":" + quoted(artist) + ",\"joinphrase\":\"\",\"artist\":{\"id\":" +
           quoted("00000000-0000-4000-8000-00000000a715") + ",\"name\":" + quoted(artist) + "}}]";
}

std::string trackJson(const FixtureTrack &track, std::size_t position)
{
    std::string out = "{\"position\":" + std::to_string(position) + ",\"number\":\"" +
                      std::to_string(position) + "\",\"title\":" + quoted(track.title);
    if (track.lengthMs >= 0)
        out += ",\"length\":" + std::to_string(track.lengthMs);
    if (!track.artist.empty())
        out += ",\"artist-credit\":" + credit(track.artist);
    out += ",\"recording\":{\"id\":\"00000000-0000-4000-8000-000000000001\",\"title\":" +
           quoted(track.title) + "}}";
    return out;
}

std::string mediumJson(const FixtureMedium &medium, std::size_t position)
{
    std::string discs;
    for (const std::string &id : medium.discIds)
        discs += (discs.empty() ? "" : ",") + std::string("{\"id\":") + quoted(id) + "}";
    std::string tracks;
    for (std::size_t i = 0; i < medium.tracks.size(); ++i)
        tracks += (i ? "," : "") + trackJson(medium.tracks[i], i + 1);
    return "{\"position\":" + std::to_string(position) +
           ",\"format\":\"CD\",\"track-count\":" + std::to_string(medium.tracks.size()) +
           ",\"discs\":[" + discs + "],\"tracks\":[" + tracks + "]}";
}

std::string releaseJson(const FixtureRelease &release)
{
    std::string media;
    for (std::size_t i = 0; i < release.media.size(); ++i)
        media += (i ? "," : "") + mediumJson(release.media[i], i + 1);
    std::string out = "{\"id\":" + quoted(release.id) + ",\"title\":" + quoted(release.title) +
                      ",\"status\":" + quoted(release.status);
    if (!release.date.empty())
        out += ",\"date\":" + quoted(release.date);
    if (!release.artist.empty())
        out += ",\"artist-credit\":" + credit(release.artist);
    return out + ",\"media\":[" + media + "]}";
}

} // namespace

std::string releasesAnswer(const std::vector<FixtureRelease> &releases, const std::string &discId)
{
    std::string list;
    for (std::size_t i = 0; i < releases.size(); ++i)
        list += (i ? "," : "") + releaseJson(releases[i]);
    if (discId.empty())
        return "{\"release-count\":" + std::to_string(releases.size()) +
               ",\"release-offset\":0,\"releases\":[" + list + "]}";
    return "{\"id\":" + quoted(discId) + ",\"releases\":[" + list + "]}";
}

FixtureMedium fixtureMedium(const std::vector<std::string> &discIds, const std::string &prefix,
                            const std::vector<std::int32_t> &sectors)
{
    FixtureMedium medium{discIds, {}};
    for (std::size_t i = 0; i < sectors.size(); ++i)
        medium.tracks.push_back(
            {prefix + " " + std::to_string(i + 1), {}, std::int64_t{sectors[i]} * 1000 / 75});
    return medium;
}

std::string discIdPath(const std::string &discId)
{
    return "/ws/2/discid/" + discId;
}

std::string coverPath(const std::string &release)
{
    return "/release/" + release + "/front-250";
}

std::string tinyPng()
{
    // A 1x1 grey PNG.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
        0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xCD, 0x72, 0xB6, 0x00,
        0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

void serveRelease(WebStandIn &server, const std::string &discId, const FixtureRelease &release)
{
    server.on(discIdPath(discId), WebStandIn::json(releasesAnswer({release}, discId)));
    WebStandIn::Answer cover;
    cover.body = tinyPng();
    server.on(coverPath(release.id), cover);
}

cdaudio::Toc audioToc(const std::vector<std::int32_t> &sectors)
{
    cdaudio::Toc toc;
    std::int32_t place = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        toc.tracks.push_back({static_cast<int>(i) + 1, place, sectors[i], true});
        place += sectors[i];
    }
    toc.leadout = place;
    return toc;
}

} // namespace testkit
