#pragma once
// Made-up releases in the shape of the MusicBrainz web service's JSON answers, for the
// stand-in web service (web_stand_in.h) to send: a disc ID lookup's answer and the paths the
// program asks for.

#include "cdaudio/disc/disc.h"
#include "support/web_stand_in.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testkit
{

struct FixtureTrack {
    std::string title;
    std::string artist;         // empty: the credit is left out
    std::int64_t lengthMs = -1; // -1: no length
};

struct FixtureMedium {
    std::vector<std::string> discIds;
    std::vector<FixtureTrack> tracks;
};

struct FixtureRelease {
    std::string id; // MBID
    std::string title;
    std::string artist;
    std::string status = "Official";
    std::string date;
    std::vector<FixtureMedium> media;
};

// {"id": ..., "releases": [...]} as the exact lookup answers; `discId` empty for the answer of
// a lookup by TOC ({"release-count": n, "releases": [...]}).
std::string releasesAnswer(const std::vector<FixtureRelease> &releases,
                           const std::string &discId = {});

// A medium of one track per entry of `sectors`, named "<prefix> 1" ..., each as long as its
// entry (sectors, 75 a second).
FixtureMedium fixtureMedium(const std::vector<std::string> &discIds, const std::string &prefix,
                            const std::vector<std::int32_t> &sectors);

// The paths the program asks for: the disc ID lookup and the release's front cover.
std::string discIdPath(const std::string &discId);
// A disc of audio tracks of these lengths (in sectors), from sector 0 on.
cdaudio::Toc audioToc(const std::vector<std::int32_t> &sectors);
std::string coverPath(const std::string &release);

// The bytes of a 1x1 PNG.
std::string tinyPng();

// `server` answers the exact lookup of disc `discId` with `release` alone, and that release's
// front cover with tinyPng().
void serveRelease(WebStandIn &server, const std::string &discId, const FixtureRelease &release);

} // namespace testkit
