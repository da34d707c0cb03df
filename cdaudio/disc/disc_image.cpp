#include "cdaudio/disc/disc_image.h"

#include "cdaudio/disc/disc_read.h"
#include "cdaudio/disc/disc_units.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace cdaudio
{

namespace
{

// What tells one version of an image's files from another. The modification time is left out
// so that touching a file does not count as a new disc.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

FileStamp stampOf(const std::filesystem::path &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size};
}

class ImageDisc final : public Disc
{
public:
    ImageDisc(std::string name, SourceFactory factory)
        : m_name(std::move(name)), m_factory(std::move(factory))
    {
        openSource();
        m_reported = m_opened;
    }

    Toc readToc() override
    {
        if (m_swapped)
            throw DiscError("The disc image " + m_name +
                            " was replaced by another disc; open it again.");
        if (!m_source || stamps() != m_opened) {
            m_source.reset();
            openSource();
            m_reported = m_opened;
        }
        return m_source->toc();
    }

    ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) override
    {
        if (!m_source)
            return readNothing(m_toc, lba, count, out);
        return readAudioRuns(
            m_toc, lba, count, out,
            [this](std::int32_t at, int n, std::uint8_t *to) { return m_source->read(at, n, to); });
    }

    MediaState mediaState() override
    {
        if (!m_source || m_swapped)
            return MediaState::Gone;
        // A file that is missing, or the same file cut short, breaks the disc; files moved over
        // those opened are the same disc or another one, as mediaChanged() finds.
        const std::vector<FileStamp> now = stamps();
        for (std::size_t i = 0; i < now.size(); ++i) {
            const bool sameFile =
                now[i].device == m_opened[i].device && now[i].inode == m_opened[i].inode;
            if (!now[i].exists ||
                (sameFile && static_cast<std::uint64_t>(now[i].size) < m_files[i].size))
                return MediaState::Gone;
        }
        return MediaState::Ready;
    }

    bool mediaChanged() override
    {
        const std::vector<FileStamp> now = stamps();
        if (now == m_reported)
            return false;
        if (m_reported == m_opened && adoptedSameDisc(now))
            return false;
        m_reported = now;
        return true;
    }

    bool canEject() const override { return false; }
    // Never reaches libcdio: its eject on an image frees the handle under its owner.
    void eject() override { throw DiscError("A disc image cannot be ejected."); }
    void setReadSpeed(int) override {}
    // The titles of the source the last readToc() opened (none while the image is broken).
    DiscTitles readTitles() override { return m_source ? m_source->titles() : DiscTitles{}; }
    std::string name() const override { return m_name; }
    std::vector<std::string> files() const override
    {
        std::vector<std::string> out;
        for (const WatchedFile &file : m_files)
            out.push_back(file.path.string());
        return out;
    }

private:
    std::vector<FileStamp> stamps() const
    {
        std::vector<FileStamp> out;
        for (const WatchedFile &file : m_files)
            out.push_back(stampOf(file.path));
        return out;
    }

    // Files saved again (moved over those opened), all there: when they open as the same table
    // of contents, they are the same disc, read from now on without a change shown. Another
    // table of contents is another disc put in behind the owner's back: this one is gone, as a
    // drive's disc is once its tray has opened, and only a new open reads the new one.
    bool adoptedSameDisc(const std::vector<FileStamp> &now)
    {
        if (!m_source)
            return false;
        // Only files moved over the old ones count; one changed in place breaks as before.
        for (std::size_t i = 0; i < now.size(); ++i) {
            const bool sameFile =
                now[i].device == m_opened[i].device && now[i].inode == m_opened[i].inode;
            if (!now[i].exists || (sameFile && now[i] != m_opened[i]))
                return false;
        }
        std::unique_ptr<ImageSource> fresh;
        try {
            fresh = m_factory();
        } catch (const DiscError &) {
            return false; // half written, say: a change, which the next readToc() looks into
        }
        if (fresh->toc() != m_toc) {
            m_swapped = true;
            return false;
        }
        m_source = std::move(fresh);
        m_files = m_source->files();
        m_opened = stamps();
        m_reported = m_opened;
        return true;
    }

    void openSource()
    {
        m_source = m_factory();
        m_toc = m_source->toc();
        m_files = m_source->files();
        m_opened = stamps();
    }

    std::string m_name;
    SourceFactory m_factory;
    std::unique_ptr<ImageSource> m_source; // none after a failed reopen: the disc is gone
    bool m_swapped = false;                // replaced by another disc: gone for good
    Toc m_toc;                             // of the last source that opened
    std::vector<WatchedFile> m_files;      // of the last source that opened
    std::vector<FileStamp> m_opened;       // the files as the source was opened from them
    std::vector<FileStamp> m_reported;     // as mediaChanged() last reported them
};

} // namespace

std::unique_ptr<Disc> makeImageDisc(std::string name, SourceFactory factory)
{
    return std::make_unique<ImageDisc>(std::move(name), std::move(factory));
}

} // namespace cdaudio
