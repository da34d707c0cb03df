#include "engine/deemphasis_disc.h"

#include "cdaudio/deemphasis.h"
#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace enginetest
{

discimage::DiscSpec sineDisc(double hertz, const std::vector<bool> &flagged, int seconds)
{
    discimage::DiscSpec spec;
    for (const bool flag : flagged) {
        discimage::TrackSpec track;
        track.sectors = seconds * cdaudio::kSectorsPerSecond;
        track.preemphasis = flag;
        track.sineHz = hertz;
        spec.tracks.push_back(track);
    }
    return spec;
}

discimage::Format formatOf(Source source)
{
    switch (source) {
    case Source::Toc:
        return discimage::Format::Toc;
    case Source::Nrg:
        return discimage::Format::Nrg;
    case Source::Cue:
    case Source::Drive:
        break;
    }
    return discimage::Format::Cue;
}

std::string nameOf(Source source)
{
    return source == Source::Drive ? "drive" : discimage::sheetExtension(formatOf(source)) + 1;
}

std::vector<LevelRow> levelRows(const std::vector<Source> &sources)
{
    std::vector<LevelRow> rows;
    for (const Source source : sources) {
        rows.push_back({nameOf(source) + "10kHz", source, 10000, -7.60, 0.2});
        rows.push_back({nameOf(source) + "1kHz", source, 1000, -0.37, 0.05});
    }
    return rows;
}

PlacedDisc placeDisc(const discimage::DiscSpec &spec, Source source,
                     const std::filesystem::path &folder)
{
    discimage::WriteOptions options;
    options.format = formatOf(source);
    PlacedDisc placed;
    placed.image = discimage::writeDiscImage(
        spec, options, folder / (std::string("disc") + discimage::sheetExtension(options.format)));
    placed.opened = placed.image.sheet.string();
    if (source == Source::Drive) {
        if (!emulated_drive::EmulatedDrive::loaded())
            throw std::runtime_error("run with the emulated drive preloaded");
        placed.drive = std::make_unique<emulated_drive::EmulatedDrive>(folder);
        placed.drive->insert(spec);
        placed.drive->change([&](emulated_drive::DriveState &s) {
            s.image = placed.image.dataFiles.front().string();
        });
        placed.opened = placed.drive->device();
    }
    return placed;
}

std::vector<std::int16_t> discSamples(cdaudio::Disc &disc, std::int64_t from, std::int64_t frames)
{
    const std::int64_t perSector = cdaudio::kSampleFramesPerSector;
    const auto first = static_cast<std::int32_t>(from / perSector);
    const auto last = static_cast<std::int32_t>((from + frames + perSector - 1) / perSector);
    const int count = last - first;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * cdaudio::kBytesPerSector);
    if (disc.readAudio(first, count, bytes).sectors != count)
        throw std::runtime_error("the disc does not hold the frames asked for");
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    std::memcpy(out.data(), bytes.data() + (from - first * perSector) * 4, out.size() * 2);
    return out;
}

std::vector<std::int16_t> deemphasised(std::vector<std::int16_t> samples, const cdaudio::Toc &toc,
                                       std::int64_t from)
{
    cdaudio::Deemphasis filter;
    const auto flaggedAt = [&](std::int64_t place) {
        for (const cdaudio::TocTrack &track : toc.tracks) {
            const std::int64_t begin = std::int64_t{track.start} * cdaudio::kSampleFramesPerSector;
            const std::int64_t end =
                begin + std::int64_t{track.sectors} * cdaudio::kSampleFramesPerSector;
            if (place >= begin && place < end)
                return track.preemphasis;
        }
        return false;
    };
    // A frame at a time: the filter gives the same whatever the pieces.
    for (std::size_t f = 0; f < samples.size() / 2; ++f)
        filter.process(std::span(samples).subspan(2 * f, 2),
                       flaggedAt(from + static_cast<std::int64_t>(f)));
    return samples;
}

double levelDb(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t f = from; f < to; ++f)
        sum += static_cast<double>(samples[2 * f]) * samples[2 * f];
    return 10 * std::log10(sum / static_cast<double>(to - from) / (32768.0 * 32768.0));
}

int largestStep(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to)
{
    int step = 0;
    for (std::size_t f = std::max<std::size_t>(from, 1); f < to; ++f)
        step = std::max(step, std::abs(samples[2 * f] - samples[2 * (f - 1)]));
    return step;
}

} // namespace enginetest
