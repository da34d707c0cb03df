#pragma once
// The playback engine: plays a stretch of a disc through an audio output as one gapless
// stream, knows to the sample frame which place of the disc is being heard, and watches the
// disc for changes.
//
// Contract
// - Places are sample frames of the disc, FramePlace: LBA × 588 + frame within the sector
//   (disc_units.h); counts of frames are plain numbers.
// - The place reported is what is heard: the output's position (net of its latency) mapped
//   back to the disc through marks the audio callback leaves at every break in the stream.
//   Silence the engine hands out while it waits for the disc does not move the place. Right
//   after a command that moves the place, the new place is reported until its audio is heard.
// - What is heard: every command that changes it (play, also while playing; seek; stop; a
//   change of disc) closes the output it had, so nothing queued for the old place is heard
//   after the command returns, and a play's output is a fresh one. Only pause and resume keep
//   the output and what it has queued. The output's latency therefore costs no delay to a
//   command, and may be long.
// - States: Stopped (no output open), Playing, Paused (output paused, or none yet). A play
//   heard to its end stops there by itself; a change of disc, tray or drive stops any play.
// - An output that dies under a play (a sound server that hangs or restarts: the output's
//   failure()) is replaced: the play stays Playing at the place last heard while fresh
//   outputs are tried, every retryInterval, and goes on from that place on the first that
//   works; when none has worked recoverFor after the death, the play stops at that place. Any
//   command meanwhile takes over from the retries.
// - Threads (one file of code each):
//   * Control thread (the device's caller), playback_commands.cpp: every public member, one
//     call at a time. Each returns without waiting for the disc, except eject() (waits for the
//     drive) and the destructor (waits for a read in progress).
//   * Worker thread, owned, playback_worker.cpp: the only user of the Disc once constructed.
//     Reads ahead into the ring buffer (5 s), polls the media state every monitorInterval and
//     re-reads the TOC on a change (a disc read from files, an image, is polled only when a
//     watch on their folders sees something happen, and then read ahead each time half the
//     read-ahead has been played), and settles plays that ended or whose output died. Once titles
//     are asked for, it reads the disc's titles after every TOC it takes (a drive may take seconds)
//     and then calls the titles callback, from its own thread, without m_mutex. The file watch's
//     thread only wakes it (the same file). Each round of its loop takes the first of: serve an
//     eject, poll when due, tell of a change of disc, read titles when asked, refill once (a block
//     into the ring), sleep until there is work; it settles plays once each time it wakes.
//   * Recovery thread, owned, playback_recovery.cpp: opens and starts the fresh outputs that
//     replace a dead one.
//   * The output's thread, playback_render.cpp: render() only. It takes audio from a lock-free
//     single-producer single-consumer ring, never blocks, allocates or locks; a ring that has
//     run dry gives silence (counted in underrunFrames). It leaves the position marks
//     (position_marks.h) that the other threads map the output's position through. Each call:
//     hold (silence) until the play's first fill is in, copy from the ring, end at the last
//     block.
//   m_mutex guards the command state, the disc status and the output. It is never held across
//   a disc read; render() never takes it. A play that opens a fresh output lets it go while the
//   output connects, so that the worker reads the play's first audio meanwhile. The changes of
//   state that the control, worker and recovery threads share, made with m_mutex held, are in
//   playback_state.cpp.
// - Failures: play() and resume() throw AudioOutputError when no output can be opened or
//   started; the place then stays as it was, and the state too, but for a play given while
//   playing: the output it replaced is closed by then, so the engine stands Stopped (and tries
//   no fresh output either). Unreadable sectors play as silence.
// - Pre-emphasis: with Options::deemphasis, the worker de-emphasises the audio of tracks the TOC
//   flags (deemphasis.h) as it reads them, so the output's thread only copies. The filter's state
//   runs across reads and across gapless changes of track, starts clean with every play (what
//   plays after a seek, Next, Previous or a track button is a play of its own, as is a play
//   that replaces a dead output), and crossfades where a play goes from a flagged track to an
//   unflagged one or back. No frame is added or dropped: places and the frames an output is
//   handed are the same with and without it. A play that touches no flagged track hands out the
//   disc's audio bit for bit.

#include "cdaudio/audio_output.h"
#include "cdaudio/deemphasis.h"
#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_units.h"
#include "cdaudio/file_watch.h"
#include "cdaudio/position_marks.h"
#include "cdaudio/ring_buffer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cdaudio
{

enum class PlaybackState { Stopped, Playing, Paused };

struct DiscStatus {
    MediaState media = MediaState::NotReady;
    Toc toc;                   // no tracks unless media is Ready
    std::uint64_t changes = 0; // bumped by every change the monitor sees
};

struct PlaybackStats {
    std::uint64_t underrunFrames = 0; // silence handed out mid-play because the disc lagged
    std::uint64_t badSectors = 0;     // sectors played as silence because they were unreadable
    std::int64_t bufferedFrames = 0;  // read ahead for the current play, not yet handed out
    bool endQueued = false;           // the current play has been read to its end
};

class PlaybackEngine final : private AudioSource
{
public:
    struct Options {
        std::chrono::milliseconds monitorInterval{500};
        // Quiet, and fast enough for paranoia: on a drive that keeps to it, 3.2 times real time
        // with its re-reads and 0.7 s for the first second after a seek (bench/drive_speed.cpp).
        int readSpeed = 8;
        // How long a play whose output died keeps trying fresh ones, and how often.
        std::chrono::milliseconds recoverFor{5000};
        std::chrono::milliseconds retryInterval{250};
        // Undo the pre-emphasis of flagged tracks; false plays them as the disc holds them.
        bool deemphasis = true;
    };

    // Takes over `disc`, whose state the caller has just read into `status`.
    PlaybackEngine(std::unique_ptr<Disc> disc, DiscStatus status, OutputFactory makeOutput,
                   Options options);
    ~PlaybackEngine() override;
    PlaybackEngine(const PlaybackEngine &) = delete;
    PlaybackEngine &operator=(const PlaybackEngine &) = delete;

    DiscStatus discStatus() const;
    PlaybackState state();
    FramePlace position();

    // Plays [from, end) through a fresh output; the first frame heard is `from`.
    void play(FramePlace from, FramePlace end);
    // Paused to Playing, on to `end`, without losing or repeating a frame; false (and nothing
    // changes) when not paused.
    bool resume(FramePlace end);
    // Playing or Stopped to Paused, at the place heard.
    void pause();
    void stop();
    // Moves the place; Playing becomes Stopped, Paused stays Paused.
    void seek(FramePlace place);
    // Stops and opens the tray; the status shows it on return. A disc that has no tray (an
    // image) stands as one left open, with no disc, for as long as the engine lives.
    void eject();
    // As the disc said when the engine took it over: true when it has a tray to open.
    bool canEject() const;

    // Titles: from now on the worker reads the disc's titles (disc.h) for every disc it takes
    // and calls `onRead` when they are in. titles() gives those of the disc now in; none until
    // read, and none once the disc changed.
    void requestTitles(std::function<void()> onRead);
    // From now on the worker calls `onChange`, from its own thread and without m_mutex, after
    // every change of disc, tray or drive it sees (DiscStatus::changes).
    void watchChanges(std::function<void()> onChange);
    // The output's volume (audio_output.h), kept for every output the engine opens later.
    void setVolume(double volume);
    DiscTitles titles() const;

    PlaybackStats stats() const;

    static constexpr int kBlockSectors = 4;
    static constexpr std::size_t kRingBlocks = 128;
    // The worker reads ahead this far (5.12 s): more than an output's first request (its
    // latency) and than the worker sleeps between refills (a monitor interval, or half of this
    // for a watched image).
    static constexpr std::int64_t kReadAheadFrames = 96 * kBlockSectors * kSampleFramesPerSector;

private:
    // Left as they are until fill() sets every field, the place too (a FramePlace starts at 0,
    // and writing it into each block would touch every page of the ring): the ring's 1.2 MB stay
    // untouched, and out of the resident memory, until the first play.
    struct Block {
        Block() {} // not "= default", which would set the place
        std::uint64_t generation;
        union {
            FramePlace place; // disc place of the first frame handed out
        };
        std::uint32_t begin;  // that frame's index in `bytes`
        std::uint32_t frames; // frames to hand out from `begin`
        bool last;            // marks the end of the play; carries no audio
        std::array<std::uint8_t, kBlockSectors * kBytesPerSector> bytes;
    };
    // render()'s own state; reset only while no output is open.
    struct Feed {
        std::uint64_t generation = 0;
        std::uint64_t out = 0;
        std::uint32_t offset = 0;       // frames already handed out of the ring's front block
        std::optional<FramePlace> next; // continues the last audio handed out; none yet
        bool haveMark = false;
        MarkKind lastKind = MarkKind::Silence;
        bool ended = false;
    };
    struct Reader {
        std::uint64_t generation = 0;
        FramePlace next;
        FramePlace end;
        bool endPending = false;
        bool done = true;
        // Places [first, second) of flagged tracks in the stretch; empty: nothing is filtered.
        std::vector<std::pair<FramePlace, FramePlace>> flagged;
    };
    struct MediaPoll {
        MediaState media = MediaState::NotReady;
        bool changed = false;
        bool tocRead = false;
        Toc toc;
    };

    // The first track's start: where a disc that comes in stands (playback_state.cpp).
    static FramePlace firstPlace(const Toc &toc);

    // The output's thread (playback_render.cpp): render()'s steps, then their parts.
    void render(std::span<std::int16_t> samples) noexcept override;
    void followGeneration(std::uint64_t generation) noexcept;
    std::size_t holdUntilFirstFill(std::span<std::int16_t> samples) noexcept;
    std::int64_t copyFromRing(std::span<std::int16_t> samples, std::size_t done,
                              std::uint64_t generation) noexcept;
    void endAtLastBlock(std::uint64_t out, std::uint64_t generation) noexcept;
    Block *frontBlock(std::uint64_t generation) noexcept;
    std::size_t copyBlock(const Block &block, std::span<std::int16_t> samples,
                          std::size_t done) noexcept;
    void underrun(std::span<std::int16_t> samples, std::size_t done) noexcept;
    void endPlay(std::uint64_t out, const Block &last) noexcept;
    void pushMark(std::uint64_t out, std::optional<FramePlace> place, MarkKind kind) noexcept;

    // The worker thread (playback_worker.cpp): run()'s steps, each with m_mutex held on entry
    // and return, then their parts.
    void run();
    void startWorking();
    void serveEject(std::unique_lock<std::mutex> &lock);
    bool pollDue() const;
    void pollNow(std::unique_lock<std::mutex> &lock);
    bool changeUntold() const;
    void tellChangeUnlocked(std::unique_lock<std::mutex> &lock);
    bool titlesDue() const;
    void readTitlesUnlocked(std::unique_lock<std::mutex> &lock);
    void settleWhenWoken();
    bool refillOnce(std::unique_lock<std::mutex> &lock);
    void sleepUntilWork(std::unique_lock<std::mutex> &lock);
    std::optional<std::chrono::steady_clock::time_point> wakeAt() const;
    void followReader();
    void commitBlock(const Block &block);
    MediaPoll pollMedia(MediaState previous);
    void fill(Block &block, Reader &reader);
    // On the file watch's thread: wakes the worker.
    void filesChanged();
    // With m_mutex held.
    void applyMedia(const MediaPoll &poll);
    // The worker (playback_deemphasis.cpp): the places of [from, end) in flagged tracks, and the
    // filtering of a block read from them.
    static std::vector<std::pair<FramePlace, FramePlace>>
    flaggedPlaces(const Toc &toc, FramePlace from, FramePlace end);
    void deemphasise(Block &block, const Reader &reader);

    // The recovery thread (playback_recovery.cpp).
    void recover();

    // Any thread but the output's, with m_mutex held (playback_state.cpp).
    // `frame`: the output's position() when the caller has just read it, else read as needed.
    void settleLocked(std::optional<std::uint64_t> frame = std::nullopt);
    FramePlace heardLocked();
    FramePlace placeAtLocked(std::uint64_t frame) const;
    void closeOutputLocked();
    void retargetLocked(FramePlace from, FramePlace end, bool reading);
    // Lets go of the lock while the output opens; holds it again on return or throw.
    void startLocked(std::unique_lock<std::mutex> &lock, FramePlace from, FramePlace end);
    std::unique_ptr<AudioOutput> freshOutputLocked();
    bool connectUnlocked(std::unique_lock<std::mutex> &lock, AudioOutput &output,
                         FramePlace before);

    std::unique_ptr<Disc> m_disc;
    OutputFactory m_makeOutput;
    Options m_options;
    bool m_canEject = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the worker waits on it
    std::condition_variable m_ejected; // eject() waits on it
    DiscStatus m_status;
    PlaybackState m_state = PlaybackState::Stopped;
    FramePlace m_place; // the place set by the last command or settled
    FramePlace m_end;
    FramePlace m_readFrom;
    bool m_reading = false;
    std::unique_ptr<AudioOutput> m_output;
    bool m_quit = false;
    bool m_filesChanged = false; // the file watch saw something since the last poll
    bool m_ejectRequested = false;
    bool m_ejectDone = false;
    double m_volume = 1.0;
    bool m_titlesWanted = false;
    std::function<void()> m_onTitles;
    DiscTitles m_titles;
    std::uint64_t m_titlesFor = ~std::uint64_t{0}; // m_status.changes the titles belong to
    std::function<void()> m_onChange;
    std::uint64_t m_changesTold = 0; // m_status.changes m_onChange was last called for
    bool m_trayHeldOpen = false;     // an image ejected: the media polls stop
    // A play whose output died, waiting for a fresh one (m_place is where it goes on from).
    bool m_recovering = false;
    FramePlace m_recoverEnd;
    std::chrono::steady_clock::time_point m_recoverUntil;
    std::chrono::steady_clock::time_point m_nextTry;
    std::condition_variable m_recoverWake; // the recovery thread waits on it

    // Written with m_mutex held, read by render() without it.
    std::atomic<std::uint64_t> m_generation{1};
    std::atomic<std::uint32_t> m_firstFill{0}; // the output's latencyFrames(), set before start

    RingBuffer<Block, kRingBlocks> m_ring;
    Feed m_feed;
    PositionMarks m_marks;

    std::atomic<std::uint64_t> m_underrunFrames{0};
    std::atomic<std::uint64_t> m_badSectors{0};
    std::atomic<std::int64_t> m_producedFrames{0};
    std::atomic<std::int64_t> m_consumedFrames{0};
    std::atomic<bool> m_endQueued{false};

    Deemphasis m_deemphasis; // worker only, reset with every new Reader
    // Worker only: the stretch being read ahead; when the next media poll is due, and whether
    // it is to look at a change the file watch saw.
    Reader m_reader;
    std::chrono::steady_clock::time_point m_nextPoll;
    bool m_pollSoon = false;
    bool m_settleDue = true; // woken since it last settled

    // Last: they start once everything above exists.
    std::unique_ptr<FileWatch> m_watch; // calls back on its own thread
    bool m_watching = false;            // worker only: the disc's files are watched
    std::thread m_worker;
    std::thread m_recoverer;
};

} // namespace cdaudio
