#pragma once
// Writes that fail as they do for a user: a small file system (tmpfs) that is full, nearly full or
// read-only, or, where mounting needs a privilege the test lacks, a file size limit.
// - SmallFileSystem mounts in a mount namespace of the calling thread's own, so nothing stays
//   mounted if the test dies; it unmounts when it goes. Only that thread sees the mount: the
//   code under test must write from it. mounted() is false without the privilege to mount.
// - FileSizeLimit: RLIMIT_FSIZE with SIGXFSZ ignored, so a write past the limit fails (EFBIG)
//   instead of ending the process; both come back when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace cachefaults
{

class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, qint64 bytes, bool readOnly = false)
        : m_folder(QFile::encodeName(folder))
    {
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ownNamespace && ::mount("tmpfs", m_folder.constData(), "tmpfs",
                                            readOnly ? MS_RDONLY : 0, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }

    // A file named "filler" takes all the room that is left.
    void fill() const
    {
        QFile filler(QFile::decodeName(m_folder) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldSignal = SIG_DFL;
};

} // namespace cachefaults
