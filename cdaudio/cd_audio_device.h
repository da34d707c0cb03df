#pragma once
// The CD audio device (cd_device.h) made of a Disc (disc.h) and the playback engine
// (playback_engine.h), which plays the disc's audio digitally through an audio output.
//
// - Tracks are numbered 1..trackCount() in disc order; a place's minutes, seconds and frames
//   count from its track's index 1. A track runs to the next track's start (the lead-out for
//   the last), or less where the disc says its audio ends sooner (the last audio track of an
//   Enhanced CD ends at its session's lead-out). The disc's length runs from the first track's
//   start to the lead-out.
// - Mode: the open tray is Open; no disc, a disc spinning up or a vanished drive is NotReady;
//   otherwise Stopped, Playing or Paused as the engine plays. Seeking is never reported: a seek
//   is done when it returns. A play whose output dies stays Playing at the place last heard
//   while fresh outputs are tried for a few seconds (PlaybackEngine::Options::recoverFor), goes
//   on from there on the first that plays, and turns Stopped there when none does.
// - A play runs through consecutive audio tracks and stops at the start of the next data track
//   (or where the last audio track ends). A play from a place in a data track or off the disc
//   is refused (play() returns false), as is any play, seek or pause without a disc, and a play
//   on a disc with no audio. A play with no start place at the end of the disc's audio starts
//   again from the first audio track; from a data track, at the next audio track. Pause while
//   stopped leaves the device paused at its place, so that a later play continues from there.
// - Disc changes (tray opened, disc removed, swapped, drive gone) show in the answers within
//   about half a second: the engine's worker polls the drive; queries never touch it. An image
//   saved again with the same table of contents is the same disc, and a play goes on; saved
//   again as another disc, it is no disc (NotReady) until the next open().
// - Eject stops any play. A drive opens its tray; an image, which has none, stands as an open
//   tray (Open, no tracks) until the next open(). canEject() is true whenever the device is
//   open.
// - Threads: as CdDevice; stats() too. The engine's threads are its own.

#include "cdaudio/audio_output.h"
#include "cdaudio/cd_device.h"
#include "cdaudio/disc/disc.h"
#include "cdaudio/playback_engine.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace cdaudio
{

using DiscOpener = std::function<std::unique_ptr<Disc>()>;
// The same, told when the device's caller stops waiting for the disc (openDisc()'s `stop`).
using StoppableDiscOpener = std::function<std::unique_ptr<Disc>(std::stop_token)>;

class CdAudioDevice final : public CdDevice
{
public:
    // `openDisc` is called by every open(); it throws DiscError when there is nothing to open.
    CdAudioDevice(DiscOpener openDisc, OutputFactory makeOutput,
                  PlaybackEngine::Options options = {});
    CdAudioDevice(StoppableDiscOpener openDisc, OutputFactory makeOutput,
                  PlaybackEngine::Options options = {});
    ~CdAudioDevice() override;
    CdAudioDevice(const CdAudioDevice &) = delete;
    CdAudioDevice &operator=(const CdAudioDevice &) = delete;

    void open() override;
    void stopOpening() override;
    void close() override;
    bool isOpen() const override;

    Mode mode() override;
    MsfCode length() override;
    int trackCount() override;
    MsfCode trackLength(int track) override;
    TimeCode trackStart(int track) override;
    TimeCode position() override;

    bool play(std::optional<TimeCode> from) override;
    void stop() override;
    void pause() override;
    bool resume() override; // throws DeviceError as play() does
    void seek(TimeCode to) override;
    void seekToStart() override;
    bool canEject() override;
    void eject() override;
    void requestTitles(std::function<void()> onRead) override;
    DiscTitles titles() override;
    void watchDisc(std::function<void()> onChange) override;
    Toc toc() override { return readyToc(); }
    void setVolume(double volume) override;

    // How playback is going (all zero while closed).
    PlaybackStats stats() const;

private:
    Toc readyToc() const; // no tracks unless a readable disc is in
    // Play with no start place: on from the place heard, or resumed.
    bool playOn(const Toc &toc);
    // From `sector`, the start of some audio, to where that run of audio tracks ends.
    void startPlayAt(const Toc &toc, SectorAddress sector);
    void startPlay(FramePlace from, FramePlace end);

    StoppableDiscOpener m_openDisc;
    std::stop_source m_stopOpening;
    OutputFactory m_makeOutput;
    PlaybackEngine::Options m_options;
    std::unique_ptr<PlaybackEngine> m_engine;
    double m_volume = 1.0;
    std::function<void()> m_onTitles; // set: every engine is asked for its disc's titles
    std::function<void()> m_onChange; // set: every engine tells of its disc's changes
};

// Opens `source` with openDisc() (disc.h): empty for the default drive, a device path or an
// image.
std::unique_ptr<CdDevice> makeCdAudioDevice(std::string source, OutputFactory makeOutput,
                                            PlaybackEngine::Options options = {});
std::unique_ptr<CdDevice> makeCdAudioDevice(DiscOpener openDisc, OutputFactory makeOutput);

} // namespace cdaudio
