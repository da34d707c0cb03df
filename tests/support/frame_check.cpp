/*
 * Turns captured samples back into disc places and checks that a stream delivers the disc's frames
 * in order. decode() converts a finished capture in one go, while FrameRun takes pieces through
 * feed(), which pairs the samples and hands them to frame(). That method compares a frame's place
 * with the one expected next, and fault() keeps the first message and counts the rest.
 */
#include "support/frame_check.h"

#include "cdaudio/disc/disc_units.h"
#include "support/fake_disc.h"

#include <algorithm>
#include <vector>

namespace testkit
{

namespace
{

constexpr int kTrackSeconds = 222;

// A place on the disc as minutes, seconds and sectors from its start, for messages.
std::string describe(std::int64_t frame)
{
    const std::int64_t sector = frame / cdaudio::kSampleFramesPerSector;
    const cdaudio::Msf msf = cdaudio::msfFromSectors(static_cast<long>(sector));
    return std::to_string(msf.minutes) + ":" + (msf.seconds < 10 ? "0" : "") +
           std::to_string(msf.seconds) + "." + std::to_string(msf.frames) + " (frame " +
           std::to_string(frame) + ")";
}

} // namespace

std::size_t Captured::firstAudio() const
{
    std::size_t i = 0;
    while (i < places.size() && !places[i])
        ++i;
    return i;
}

std::size_t Captured::runFrom(std::size_t index) const
{
    std::size_t n = 0;
    // Places 5, 6, 7, 9 counted from the 5 give 3; an index past the end or on a frame without a
    // place gives 0.
    while (index + n < places.size() && places[index + n] &&
           *places[index + n] == *places[index] + static_cast<std::int64_t>(n))
        ++n;
    return n;
}

Captured decode(const std::vector<std::int16_t> &samples)
{
    Captured c;
    c.places.reserve(samples.size() / 2);
    // Frames of data bytes get no place either, so this count is what tells them from silence.
    const auto data = static_cast<std::int16_t>(fakedisc::kDataByte << 8 | fakedisc::kDataByte);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        c.places.push_back(fakedisc::placeOf(samples[i], samples[i + 1]));
        if (samples[i] == data && samples[i + 1] == data)
            ++c.dataFrames;
    }
    return c;
}

cdaudio::Toc soakToc(int minutes)
{
    const std::int32_t total = std::max(1, minutes) * 60 * cdaudio::kSectorsPerSecond;
    // 26 minutes give 1560 / 222 = 7 tracks of 16714 sectors, and the last track takes the 2 left
    // over.
    const int tracks = std::max(3, minutes * 60 / kTrackSeconds);
    std::vector<std::int32_t> sectors(static_cast<std::size_t>(tracks), total / tracks);
    sectors.back() += total % tracks;
    return fakedisc::layout(1, 0, sectors);
}

// The table must have at least one track, since front() is read unchecked.
FrameRun::FrameRun(const cdaudio::Toc &toc)
    : m_begin(std::int64_t{toc.tracks.front().start} * cdaudio::kSampleFramesPerSector),
      m_end(std::int64_t{toc.leadout} * cdaudio::kSampleFramesPerSector)
{
}

void FrameRun::feed(std::span<const std::int16_t> samples)
{
    std::size_t i = 0;
    // Completes the pair left open by the last call: after {a}, feeding {b, c, d} checks (a, b)
    // and (c, d).
    if (m_haveHalf && !samples.empty()) {
        frame(m_half, samples[0]);
        m_haveHalf = false;
        i = 1;
    }
    for (; i + 1 < samples.size(); i += 2)
        frame(samples[i], samples[i + 1]);
    if (i < samples.size()) {
        m_half = samples[i];
        m_haveHalf = true;
    }
}

void FrameRun::frame(std::int16_t left, std::int16_t right)
{
    ++m_index;
    if (left == 0 && right == 0) {
        // Silence inside the disc is only noted here and becomes a fault if the expected frame
        // follows it; after the disc's last frame it is not counted.
        if (m_next < 0)
            ++m_leading;
        else if (m_next < m_end)
            ++m_silence;
        return;
    }
    const std::optional<std::int64_t> place = fakedisc::placeOf(left, right);
    // m_next stays as it was, so the next good frame is still checked against the place expected
    // before the stray one.
    if (!place || *place < m_begin || *place >= m_end) {
        fault("a frame that is neither silence nor the disc's came after " +
              (m_next < 0 ? std::string("none") : describe(m_next - 1)));
        return;
    }
    ++m_audio;
    if (m_next < 0) {
        if (*place != m_begin)
            fault("the stream began at " + describe(*place) + ", not at the disc's start");
    } else if (*place > m_next) {
        fault(std::to_string(*place - m_next) + " frames from " + describe(m_next) +
              " on are missing");
    } else if (*place < m_next) {
        fault("the stream went back from " + describe(m_next - 1) + " to " + describe(*place));
    } else if (m_silence > 0) {
        fault(std::to_string(m_silence) + " frames of silence came before " + describe(*place));
    }
    m_silence = 0;
    // Resumes from the frame received, so a gap counts once: expecting 100 and getting 103 reports
    // 3 missing, then expects 104.
    m_next = *place + 1;
    m_complete = m_complete || m_next == m_end;
}

void FrameRun::fault(std::string what)
{
    if (m_faults++ == 0)
        m_firstFault =
            "frame " + std::to_string(m_index - 1) + " of the stream: " + std::move(what);
}

std::string FrameRun::verdict() const
{
    // A stream that merely stops early also gives an empty verdict; complete() tells whether the
    // end was reached.
    if (m_faults == 0)
        return {};
    return m_firstFault + (m_faults > 1 ? "; " + std::to_string(m_faults) + " faults in all" : "");
}

} // namespace testkit
