// The settings file's lock: where it lives, who shares it, and that a holder who never lets go
// delays a write but does not stop it.

#include "platform/tinifile.h"
#include "settings_folder.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using platform::TIniFile;
using platform::TIniFileLock;
using settings_test::SettingsFolder;
using Kind = TIniFileLock::Kind;

// Another process's hold on the lock file, taken with flock as the contract names it.
class ForeignHold
{
public:
    // An flock lock belongs to the open file description, not to the process. This separate open()
    // therefore conflicts with a TIniFileLock in the same test just as another process would.
    ForeignHold(const std::string &lockFile, int operation)
        : m_fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // LOCK_NB makes a refused lock fail at once instead of hanging the test. m_held is also
        // false when the open itself failed.
        m_held = m_fd >= 0 && ::flock(m_fd, operation | LOCK_NB) == 0;
    }
    ~ForeignHold()
    {
        // Closing the only descriptor releases the flock, so no LOCK_UN is needed.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice and drop the lock early.
    ForeignHold(const ForeignHold &) = delete;
    ForeignHold &operator=(const ForeignHold &) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

TEST(TIniFileLock, LivesBesideTheSettingsFile)
{
    EXPECT_EQ(TIniFileLock::lockPath("/home/ann/.config/vinor1qx.INI"),
              "/home/ann/.config/.vinor1qx.INI.lock");
    EXPECT_EQ(TIniFileLock::lockPath("vinor1qx.INI"), ".vinor1qx.INI.lock");
}

TEST(TIniFileLock, AWriterMakesTheFoldersAndHoldsItAlone)
{
    SettingsFolder folder;
    const TIniFile ini(folder.path("home/.config/vinor1qx.INI"));
    {
        const TIniFileLock lock(ini, Kind::Exclusive);
        EXPECT_TRUE(lock.isHeld());
        struct stat st = {};
        ASSERT_EQ(::stat(folder.path("home/.config").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Even a shared lock is refused, which proves the hold is exclusive. The temporary lives
        // to the end of this statement.
        EXPECT_FALSE(ForeignHold(folder.path("home/.config/.vinor1qx.INI.lock"), LOCK_SH).held());
    }
    // The block above has ended, so the lock is free and an exclusive hold succeeds.
    EXPECT_TRUE(ForeignHold(folder.path("home/.config/.vinor1qx.INI.lock"), LOCK_EX).held());
}

TEST(TIniFileLock, ReadersShareIt)
{
    SettingsFolder folder;
    const TIniFile ini(folder.path("vinor1qx.INI"));
    const ForeignHold otherReader(folder.path(".vinor1qx.INI.lock"), LOCK_SH);
    ASSERT_TRUE(otherReader.held());
    const TIniFileLock lock(ini, Kind::Shared);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_FALSE(ForeignHold(folder.path(".vinor1qx.INI.lock"), LOCK_EX).held());
}

TEST(TIniFileLock, AHolderThatNeverLetsGoDelaysTheWriteOnly)
{
    SettingsFolder folder;
    TIniFile ini(folder.path("vinor1qx.INI"));
    // A shared hold is enough to refuse an exclusive request.
    const ForeignHold stuck(folder.path(".vinor1qx.INI.lock"), LOCK_SH);
    ASSERT_TRUE(stuck.held());
    {
        // The constructor comes back without the lock, and the write below goes ahead unlocked.
        const TIniFileLock lock(ini, Kind::Exclusive);
        EXPECT_FALSE(lock.isHeld());
        ini.writeInteger("Form", "Left", 5);
    }
    EXPECT_EQ(ini.readInteger("Form", "Left", 100), 5);
}

TEST(TIniFileLock, NoPlaceForTheLockFileIsNoError)
{
    SettingsFolder folder;
    // A plain file stands where the folder would be, so no lock file can be created below it.
    SettingsFolder::writeBytes(folder.path("config"), "not a folder\n");
    const TIniFile ini(folder.path("config/vinor1qx.INI"));
    const TIniFileLock writer(ini, Kind::Exclusive);
    EXPECT_FALSE(writer.isHeld());
    const TIniFile missing(folder.path("nowhere/vinor1qx.INI"));
    const TIniFileLock reader(missing, Kind::Shared);
    EXPECT_FALSE(reader.isHeld());
    EXPECT_NE(::access(folder.path("nowhere").c_str(), F_OK), 0); // a read makes nothing
}

} // namespace
