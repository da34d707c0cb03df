#include "cdaudio/disc/disc_drive.h"
#include "cdaudio/disc/disc_cdio_text.h"

#include "cdaudio/disc/disc_cdio_toc.h"
#include "cdaudio/disc/disc_handles.h"
#include "cdaudio/disc/disc_log.h"
#include "cdaudio/disc/disc_read.h"
#include "cdaudio/disc/disc_scratch_reader.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/disc/disc_units.h"

#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace cdaudio
{

namespace
{

// Paranoia gives up on a sector only when its retry count reaches a multiple of 5 that equals
// this cap; the reads under it never fail (the scratch reader silences what it cannot read),
// so these retries are only for audio that does not match between reads.
constexpr int kParanoiaRetries = 10;

// Paranoia reads (twice, to compare) this many sectors around the place it is asked for; its own
// default of 1200 makes the first second after a seek take 8 s at 4x. At 100 a straight read
// costs 2.4 sectors from the drive per sector played (bench/drive_speed.cpp).
constexpr int kParanoiaCacheSectors = 100;

// A status query answers at once on a working drive; this only bounds a confused one.
constexpr unsigned kProbeTimeoutMs = 1000;

// A drive spinning up after its tray closed is waited for this long when the disc is opened.
constexpr auto kSpinUpWait = std::chrono::seconds(10);
constexpr auto kSpinUpPoll = std::chrono::milliseconds(100);

// Paranoia's callbacks and read hook carry no context; reads of one drive happen on one thread.
thread_local bool t_sectorSkipped = false;
thread_local ScratchReader *t_reader = nullptr;

void onParanoiaEvent(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_SKIP)
        t_sectorSkipped = true;
}

// Paranoia's reads of the drive, through the scratch reader: they never fail, so paranoia
// never retries a scratch on its own. They run ahead of the sector asked for.
long readForParanoia(cdrom_drive_t *, void *out, lsn_t lba, long sectors)
{
    if (t_reader == nullptr || sectors <= 0)
        return -1;
    std::vector<std::uint8_t> scratch;
    auto *to = static_cast<std::uint8_t *>(out);
    if (to == nullptr) {
        scratch.resize(static_cast<std::size_t>(sectors) * kBytesPerSector);
        to = scratch.data();
    }
    t_reader->read(lba, static_cast<int>(sectors), to, true);
    return sectors;
}

// The kernel's view of the tray, for drives without media event status: CDS_TRAY_OPEN,
// CDS_NO_DISC, CDS_DRIVE_NOT_READY, CDS_DISC_OK, or -1.
int driveStatus(const std::string &device)
{
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    return status;
}

// What the drive said of its last command, from its sense data; zero where it said nothing.
struct Sense {
    int key = 0, asc = 0, ascq = 0;
    // A failed read's medium error names the sector it stopped at in the INFORMATION field (most
    // drives do); -1 when it does not.
    std::int32_t failedSector = -1;
};

Sense lastSense(const CdIo_t *cdio)
{
    cdio_mmc_request_sense_t *raw = nullptr;
    Sense sense;
    const int length = mmc_last_cmd_sense(cdio, &raw);
    if (raw != nullptr && length > 13)
        sense = {raw->sense_key, raw->asc, raw->ascq};
    if (raw != nullptr && length > 6 && raw->valid != 0 && raw->sense_key == 3) {
        const std::uint8_t *b = raw->information;
        sense.failedSector =
            static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                      std::uint32_t{b[2]} << 8 | b[3]);
    }
    cdio_free(raw);
    return sense;
}

class DriveDisc final : public Disc
{
public:
    DriveDisc(std::string device, const std::stop_token &stop) : m_device(std::move(device))
    {
        takeCdioMessage();
        m_cdio.reset(cdio_open(m_device.c_str(), DRIVER_DEVICE));
        if (!m_cdio)
            throw DiscError(withCdioMessage("The CD drive " + m_device + " cannot be opened"));
        cdio_drive_read_cap_t read = 0;
        cdio_drive_write_cap_t write = 0;
        cdio_drive_misc_cap_t misc = 0;
        cdio_get_drive_cap(m_cdio.get(), &read, &write, &misc);
        m_canEject = (misc & CDIO_DRIVE_CAP_UNKNOWN) != 0 || (misc & CDIO_DRIVE_CAP_ERROR) != 0 ||
                     (misc & CDIO_DRIVE_CAP_MISC_EJECT) != 0;
        m_state = probe();
        // A person who shuts the tray and starts at once finds the drive still spinning up.
        const auto deadline = std::chrono::steady_clock::now() + kSpinUpWait;
        std::mutex pause;
        std::condition_variable_any stopped;
        while (m_state == MediaState::NotReady && m_becomingReady &&
               std::chrono::steady_clock::now() < deadline) {
            // The poll's interval, cut short when the caller stops waiting.
            std::unique_lock lock(pause);
            stopped.wait_for(lock, stop, kSpinUpPoll, [] { return false; });
            if (stop.stop_requested())
                break;
            m_state = probe();
        }
    }

    Toc readToc() override
    {
        const MediaState state = mediaState();
        if (state != MediaState::Ready)
            throw DiscError(stateText(state));
        if (!m_tocValid) {
            // libcdio keeps the TOC it read first: a new disc needs a new handle.
            dropHandles();
            m_cdio.reset();
            if (!reopen())
                throw DiscError(withCdioMessage("The CD drive " + m_device + " cannot be opened"));
            Toc toc = readCdioToc(m_cdio.get(), m_device);
            lsn_t lastSession = 0;
            if (cdio_get_last_session(m_cdio.get(), &lastSession) == DRIVER_OP_SUCCESS)
                trimSessionGap(toc, lastSession);
            m_toc = std::move(toc);
            m_tocValid = true;
            m_nextRead = -1;
            sendSpeed();
        }
        return m_toc;
    }

    // Asks the drive (READ TOC format 5) at every call; the engine calls it once per disc.
    DiscTitles readTitles() override
    {
        if (!m_tocValid || !m_cdio)
            return {};
        return driveTitles(m_cdio.get(), m_toc);
    }

    ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) override
    {
        if (!m_tocValid)
            return readNothing(m_toc, lba, count, out);
        return readAudioRuns(
            m_toc, lba, count, out,
            [this](std::int32_t at, int n, std::uint8_t *to) { return readSectors(at, n, to); });
    }

    MediaState mediaState() override
    {
        const MediaState state = probe();
        // A disc that went away and one that came are both a change.
        if ((state == MediaState::Ready) != (m_state == MediaState::Ready))
            noteChange();
        m_state = state;
        return state;
    }

    bool mediaChanged() override
    {
        mediaState();
        if (m_cdio && cdio_get_media_changed(m_cdio.get()) == 1)
            noteChange();
        const bool changed = m_changed;
        m_changed = false;
        return changed;
    }

    bool canEject() const override { return m_canEject; }

    void eject() override
    {
        // Linux refuses to eject a drive that is open more than once, so ours goes first.
        dropHandles();
        m_cdio.reset();
        takeCdioMessage();
        const driver_return_code_t result = cdio_eject_media_drive(m_device.c_str());
        noteChange();
        reopen();
        if (result != DRIVER_OP_SUCCESS)
            throw DiscError(withCdioMessage("The tray of " + m_device + " cannot be opened"));
    }

    void setReadSpeed(int speed) override
    {
        if (speed == m_speed && m_speedSent)
            return;
        m_speed = speed;
        m_speedSent = false;
        if (m_tocValid)
            sendSpeed();
    }

    std::string name() const override { return m_device; }

private:
    static std::string stateText(MediaState state)
    {
        switch (state) {
        case MediaState::NoDisc:
            return "There is no disc in the drive.";
        case MediaState::TrayOpen:
            return "The drive's tray is open.";
        case MediaState::Gone:
            return "The CD drive is gone.";
        case MediaState::NotReady:
        case MediaState::Ready:
            break;
        }
        return "The CD drive is not ready.";
    }

    void noteChange()
    {
        m_changed = true;
        m_tocValid = false;
        m_speedSent = false;
        m_reader.forget();
    }

    // Some drives spin down and up again at every speed command: one per disc.
    void sendSpeed()
    {
        if (m_speedSent || !m_cdio || m_speed <= 0)
            return;
        cdio_set_speed(m_cdio.get(), m_speed);
        m_speedSent = true;
    }

    bool reopen()
    {
        if (!m_cdio)
            m_cdio.reset(cdio_open(m_device.c_str(), DRIVER_DEVICE));
        return m_cdio != nullptr;
    }

    void dropHandles()
    {
        m_paranoia.reset();
        m_cdda.reset();
        m_paranoiaTried = false;
    }

    MediaState probe()
    {
        m_becomingReady = false;
        if (!isDeviceNode(m_device)) {
            dropHandles();
            m_cdio.reset();
            return MediaState::Gone;
        }
        if (!reopen())
            return MediaState::NotReady;
        std::uint8_t status[2] = {0, 0};
        if (mmc_get_event_status(m_cdio.get(), status) == DRIVER_OP_SUCCESS) {
            const int event = status[0] & 0x0F; // 2 new media, 3 removal, 4 changed
            if (event >= 2 && event <= 4)
                noteChange();
            if ((status[1] & 0x01) != 0)
                return MediaState::TrayOpen;
            if ((status[1] & 0x02) == 0)
                return MediaState::NoDisc;
        } else {
            switch (driveStatus(m_device)) {
            case CDS_TRAY_OPEN:
                return MediaState::TrayOpen;
            case CDS_NO_DISC:
                return MediaState::NoDisc;
            default:
                break;
            }
        }
        return unitReady() ? MediaState::Ready : MediaState::NotReady;
    }

    bool unitReady()
    {
        // A unit attention says the disc changed; the drive answers the next command.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (mmc_test_unit_ready(m_cdio.get(), kProbeTimeoutMs) == DRIVER_OP_SUCCESS)
                return true;
            const Sense sense = lastSense(m_cdio.get());
            if (sense.key != 6) {
                m_becomingReady = sense.key == 2 && sense.asc == 0x04 && sense.ascq == 0x01;
                return false;
            }
            noteChange();
        }
        return false;
    }

    // Paranoia is set up at the first read of a disc; without it, plain reads serve.
    void setUpParanoia()
    {
        m_paranoiaTried = true;
        char *messages = nullptr;
        m_cdda.reset(cdio_cddap_identify_cdio(m_cdio.get(), CDDA_MESSAGE_LOGIT, &messages));
        cdio_cddap_free_messages(messages);
        if (!m_cdda)
            return;
        cdio_cddap_verbose_set(m_cdda.get(), CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
        if (cdio_cddap_open(m_cdda.get()) != 0) {
            m_cdda.reset();
            return;
        }
        m_cdda->read_audio = readForParanoia;
        // READ CD gives CD-DA little-endian on every drive. Left to guess from the audio, paranoia
        // can take an unusual stretch of it for big-endian and swap every sample.
        m_cdda->bigendianp = 0;
        m_paranoia.reset(cdio_paranoia_init(m_cdda.get()));
        if (!m_paranoia)
            return;
        cdio_paranoia_modeset(m_paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        cdio_paranoia_cachemodel_size(m_paranoia.get(), kParanoiaCacheSectors);
    }

    int readSectors(std::int32_t lba, int count, std::uint8_t *out)
    {
        if (!m_cdio) {
            std::memset(out, 0, static_cast<std::size_t>(count) * kBytesPerSector);
            return count;
        }
        if (!m_paranoiaTried)
            setUpParanoia();
        if (!m_paranoia)
            return m_reader.read(lba, count, out);
        int bad = 0;
        for (int i = 0; i < count; ++i) {
            std::uint8_t *sector = out + static_cast<std::size_t>(i) * kBytesPerSector;
            if (!readSector(lba + i, sector)) {
                std::memset(sector, 0, kBytesPerSector);
                ++bad;
            }
        }
        return bad;
    }

    // One drive command, all sectors or none; raw CD-DA bytes, little-endian as on the disc.
    ScratchReader::Outcome command(std::int32_t lba, int count, std::uint8_t *out)
    {
        ScratchReader::Outcome outcome;
        if (!m_cdio)
            return outcome;
        outcome.read =
            cdio_read_audio_sectors(m_cdio.get(), out, lba, static_cast<std::uint32_t>(count)) ==
            DRIVER_OP_SUCCESS;
        if (!outcome.read)
            outcome.failedAt = lastSense(m_cdio.get()).failedSector;
        return outcome;
    }

    bool readSector(std::int32_t lba, std::uint8_t *out)
    {
        // A stretch that paranoia began reading ahead ends before its sectors are played, also
        // one begun by the read for this very sector.
        m_reader.settle(lba);
        if (!m_reader.handedSilent(lba)) {
            const std::int16_t *samples = paranoiaRead(lba);
            m_reader.settle(lba);
            if (samples == nullptr || t_sectorSkipped || m_reader.givenUp(lba))
                return false;
            if (!m_reader.handedSilent(lba)) {
                // Paranoia hands out samples in the machine's byte order.
                std::memcpy(out, samples, kBytesPerSector);
                if constexpr (std::endian::native == std::endian::big) {
                    for (int b = 0; b < kBytesPerSector; b += 2)
                        std::swap(out[b], out[b + 1]);
                }
                return true;
            }
        }
        // Paranoia holds silence for it: read on its own; paranoia seeks afresh after it.
        m_nextRead = -1;
        return m_reader.read(lba, 1, out) == 0;
    }

    const std::int16_t *paranoiaRead(std::int32_t lba)
    {
        if (lba != m_nextRead)
            cdio_paranoia_seek(m_paranoia.get(), lba, SEEK_SET);
        m_nextRead = lba + 1;
        t_sectorSkipped = false;
        t_reader = &m_reader;
        const std::int16_t *samples =
            cdio_paranoia_read_limited(m_paranoia.get(), onParanoiaEvent, kParanoiaRetries);
        t_reader = nullptr;
        return samples;
    }

    std::string m_device;
    CdioPtr m_cdio;
    CddaPtr m_cdda;         // uses m_cdio, so goes before it
    ParanoiaPtr m_paranoia; // uses m_cdda
    bool m_paranoiaTried = false;
    ScratchReader m_reader{
        [this](std::int32_t lba, int count, std::uint8_t *out) { return command(lba, count, out); },
        [this](std::int32_t lba) {
            return audioRunEnd(m_toc, lba);
        }};
    bool m_canEject = true;
    MediaState m_state = MediaState::NotReady;
    bool m_becomingReady = false; // the last probe found the drive spinning up
    bool m_changed = false;
    Toc m_toc;
    bool m_tocValid = false; // false after a change: the next readToc() reads the disc
    std::int32_t m_nextRead = -1;
    int m_speed = 0;
    bool m_speedSent = false; // to the drive, for the disc in it
};

} // namespace

bool isDeviceNode(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

std::unique_ptr<Disc> openDrive(const std::string &requested, std::stop_token stop)
{
    installCdioLogHandler();
    std::string device = requested;
    if (device.empty()) {
        driver_id_t driver = DRIVER_DEVICE;
        const CdioString found(cdio_get_default_device_driver(&driver));
        if (!found || !isDeviceNode(found.get()))
            throw DiscError("No CD drive was found. Connect a drive, or open a disc image.");
        device = found.get();
    } else if (!isDeviceNode(device)) {
        throw DiscError("There is no CD drive at " + device + ".");
    }
    return std::make_unique<DriveDisc>(device, stop);
}

} // namespace cdaudio
