// Writing the settings file: what a write keeps, where it fails, and that a failure or a crash
// never leaves the old file damaged.

#include "platform/tinifile.h"
#include "row_name.h"
#include "settings_folder.h"
#include "support/permission_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using platform::TIniFile;
using platform::TIniFileError;
using settings_test::SettingsFolder;

// The folder listing expected after a write. Temporaries are hidden files in the same folder and
// are listed too, so one left behind would show up as an extra name.
const std::set<std::string> onlyTheFile{"vinor1qx.INI"};

// Gives the permission bits with the set-ID and sticky bits, but without the file type. When stat
// fails, the test is marked as failed and the zeroed struct gives 0; an ASSERT cannot be used in a
// function that returns a value.
mode_t permissions(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

const std::string utf8Signature = "\xEF\xBB\xBF";

// Strips spaces and tabs only. A text of nothing but blanks has no first character to keep and
// gives an empty string. For "  4 " the first and last kept positions are both 2, so the length is
// 2 - 2 + 1 = 1 and the result is "4".
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What the lines of an INI text say, in order: blank lines left out, blanks around names and
// values and carriage returns removed, and the key Left of section Form (the one written)
// dropped.
std::vector<std::string> linesBesideFormLeft(std::string text)
{
    // rfind with position 0 tests only the start of the text. Left in place, the signature would
    // hide a header on the first line, because that line would not begin with a bracket.
    if (text.rfind(utf8Signature, 0) == 0)
        text.erase(0, utf8Signature.size());
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        // getline has already taken the line feed. Dropping the carriage return makes Windows and
        // plain line ends compare equal, so exact line ends are left to the WriteEdits rows.
        std::erase(line, '\r');
        line = trimmed(line);
        // Searched after trimming, so the position fits the trimmed line that is cut up below.
        const auto equals = line.find('=');
        // This test must come first: front() and back() in the next conditions are undefined on an
        // empty string.
        if (line.empty()) {
            continue;
        } else if (line.front() == '[' && line.back() == ']') {
            // For "[ Form ]", 8 characters long, substr(1, 6) gives " Form " and trimming leaves
            // "Form". The header is then rebuilt without the inner blanks.
            section = trimmed(line.substr(1, line.size() - 2));
            line = "[" + section + "]";
        } else if (line.front() != ';' && line.front() != '#' && equals != std::string::npos) {
            const std::string key = trimmed(line.substr(0, equals));
            // The comparison is exact in case, so rows for this helper must spell the section Form
            // and the key Left. A Left in another section, or before the first header, is kept.
            if (section == "Form" && key == "Left")
                continue;
            // Blanks around the equals sign are evened out: "Top  =  4" becomes "Top=4".
            line = key + "=" + trimmed(line.substr(equals + 1));
        }
        // Comments and lines without an equals sign arrive here with only the outer blanks and
        // carriage returns removed.
        lines.push_back(line);
    }
    return lines;
}

// A file a write must keep: after Left=7 is written every other line is still there, in order.
struct KeptRow {
    const char *name;
    std::string content;
};

class WriteKeeps : public testing::TestWithParam<KeptRow>
{
};

TEST_P(WriteKeeps, EveryOtherLineInOrder)
{
    const std::string &before = GetParam().content;
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, before);

    TIniFile ini(path);
    ini.writeInteger("Form", "Left", 7);

    EXPECT_EQ(ini.readInteger("Form", "Left", 100), 7);
    const std::string after = SettingsFolder::readBytes(path);
    // Both texts go through the same helper, so only a line lost, added, changed or moved makes a
    // difference. The written key is dropped from both sides.
    std::vector<std::string> expected = linesBesideFormLeft(before);
    std::vector<std::string> kept = linesBesideFormLeft(after);
    // A file without [Form], such as the one in row FormMissing, gains that header through the
    // write. It is taken out of the result only in this case; otherwise a lost header would go
    // unnoticed.
    if (std::find(expected.begin(), expected.end(), "[Form]") == expected.end())
        std::erase(kept, "[Form]"); // the section is new
    EXPECT_EQ(kept, expected) << after;
    // The helper removes the signature, so it has to be checked apart. Comparing two truth values
    // covers both directions: a signature that was there stays, and none is added to a file
    // without one.
    EXPECT_EQ(after.rfind(utf8Signature, 0) == 0, before.rfind(utf8Signature, 0) == 0) << after;
    EXPECT_EQ(folder.names(), onlyTheFile);
}

// These rows are compared line by line after normalising, so they say nothing about exact spacing.
// A new row should spell Form and Left in this case, or the helper will not recognise the written
// key.
INSTANTIATE_TEST_SUITE_P(
    Files, WriteKeeps,
    testing::Values(
        KeptRow{"EmptyFile", ""},
        KeptRow{"OtherKeysAndSections",
                "[Other]\nName=x y z\nLeft=1\n[Form]\nOntop=0\nLeft=3\nTop=-20\n[Last]\nK=V\n"},
        KeptRow{"Comments",
                "; written by Vinora\n\n; the window\n[Form]\n# place\nLeft=3\n;on top\nOntop=1\n"
                "\n[Other]\nK=V\n; closing words\n\n# and more\n"},
        KeptRow{"OnlyComments", "; nothing yet\n\n# really nothing\n"},
        KeptRow{"FormMissing", "[Other]\nK=V\n"},
        KeptRow{"KeysBeforeAnySection", "Version=2\n[Form]\nTop=1\n"},
        KeptRow{"WindowsLineEnds", "[Form]\r\nLeft=3\r\nTop=4\r\n"},
        KeptRow{"SpacedHandEdits", "  [ Form ]  \n Top  =  4 \n"},
        KeptRow{"Utf8Signature", "\xEF\xBB\xBF[Form]\nTop=4\n[\xC3\x84rger]\nK=\xE2\x82\xAC\n"}),
    test_tables::rowName<KeptRow>);

TEST(TIniFileWrite, WritesNewAndExistingKeysWhateverTheirCase)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, "[FORM]\nLEFT=1\n");

    TIniFile ini(path);
    // The key is found in spite of its case, and the file keeps its own spelling: the result is
    // LEFT=-250 under [FORM], not a second Left.
    ini.writeInteger("Form", "Left", -250);
    // A key not yet in the file takes the spelling given here and joins the existing [FORM]
    // section.
    ini.writeString("form", "Ontop", "0");
    // Blanks around a value are dropped on writing, not refused. This differs from blanks around a
    // key, which make the write fail.
    ini.writeString("New", "Name", "  padded value\t");

    EXPECT_EQ(ini.readSection("Form"), (std::vector<std::string>{"LEFT", "Ontop"}));
    EXPECT_EQ(ini.readInteger("Form", "Left", 100), -250);
    EXPECT_EQ(ini.readInteger("Form", "Ontop", 1), 0);
    EXPECT_EQ(ini.readString("new", "name", ""), "padded value");
    EXPECT_EQ(SettingsFolder::readBytes(path),
              "[FORM]\nLEFT=-250\nOntop=0\n[New]\nName=padded value\n");
}

// A write to a file as a person or another program left it: exactly the one key changes or is
// added, and every other byte stays where it was.
struct EditRow {
    const char *name;
    std::string before;
    std::string key;
    std::string after;
};

// Stricter than WriteKeeps: the whole file is compared byte for byte, including blanks, line ends
// and stray bytes.
class WriteEdits : public testing::TestWithParam<EditRow>
{
};

TEST_P(WriteEdits, OnlyTheKeysBytes)
{
    const EditRow &row = GetParam();
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, row.before);

    TIniFile ini(path);
    ini.writeString("Form", row.key, "7");

    EXPECT_EQ(SettingsFolder::readBytes(path), row.after);
    // The read must pick the same place the write changed. With the key given twice, both use the
    // first one.
    EXPECT_EQ(ini.readString("Form", row.key, ""), "7");
    EXPECT_EQ(folder.names(), onlyTheFile);
}

// Each argument ends at its own terminator, so the NUL has to be added between them. Keeping the
// parts separate also matters for text that begins with a digit: "\0" directly followed by 2 in
// one literal would be the single character \02.
std::string withNul(const char *before, const char *after)
{
    return std::string(before) + '\0' + after;
}

// An existing key has only its value replaced: the blanks before the value stay and those after it
// go. A new key follows the last key of the first [Form], ahead of blank lines and comments, or
// comes straight after the header if there is no key. It copies the file's line ends, and an
// unended last line is ended first. In GarbageBeforeAnySection the bytes ahead of the bracket keep
// that line from being a header, so a new section is appended: 18 bytes, a line feed and two lines
// of 7 make 33.
INSTANTIATE_TEST_SUITE_P(
    Files, WriteEdits,
    testing::Values(
        EditRow{"StrayLine", "[Form]\nLeft=1\nthis is not a setting\nTop=2\n", "Left",
                "[Form]\nLeft=7\nthis is not a setting\nTop=2\n"},
        EditRow{"KeyGivenTwiceFirstIsRead", "[Form]\nLeft=1\nleft=2\n", "Left",
                "[Form]\nLeft=7\nleft=2\n"},
        EditRow{"KeyInSecondForm", "[Form]\nTop=1\n[Other]\nK=V\n[FORM]\nLeft=2\n", "Left",
                "[Form]\nTop=1\n[Other]\nK=V\n[FORM]\nLeft=7\n"},
        EditRow{"NewKeyInFirstForm", "[Form]\nTop=1\n[Other]\nK=V\n[FORM]\nTop=2\n", "Left",
                "[Form]\nTop=1\nLeft=7\n[Other]\nK=V\n[FORM]\nTop=2\n"},
        EditRow{"NulByte", withNul("[Form]\nLeft=1\n", "junk\nTop=2\n"), "Left",
                withNul("[Form]\nLeft=7\n", "junk\nTop=2\n")},
        EditRow{"NulInAnotherKey", withNul("[Form]\nTop=1", "2\nLeft=1\n"), "Left",
                withNul("[Form]\nTop=1", "2\nLeft=7\n")},
        EditRow{"UnclosedSectionIsNotForm", "[Form\nLeft=1\n", "Left",
                "[Form\nLeft=1\n[Form]\nLeft=7\n"},
        EditRow{"TextAfterSection", "[Form] ; main window\nLeft=1\n", "Left",
                "[Form] ; main window\nLeft=7\n"},
        EditRow{"KeyWithoutName", "[Form]\n=1\nLeft=1\n", "Left", "[Form]\n=1\nLeft=7\n"},
        EditRow{"GarbageBeforeAnySection", std::string("\x7f\x00\xff[Form]\nLeft=1\n\x01", 18),
                "Left", std::string("\x7f\x00\xff[Form]\nLeft=1\n\x01\n[Form]\nLeft=7\n", 33)},
        EditRow{"SpacesAroundEqualsKept", "[Form]\nOntop = 1\nLeft =  3 \nTop = 4\n", "Left",
                "[Form]\nOntop = 1\nLeft =  7\nTop = 4\n"},
        EditRow{"EmptyValue", "[Form]\nLeft=\nTop=4\n", "Left", "[Form]\nLeft=7\nTop=4\n"},
        EditRow{"BlankLinesKept", "[Other]\nK=V\n\n\n[Form]\nTop=4\n\n; end\n", "Left",
                "[Other]\nK=V\n\n\n[Form]\nTop=4\nLeft=7\n\n; end\n"},
        EditRow{"CommentedKeyIsNoKey", "[Form]\n;Left=1\n# Left=2\n", "Left",
                "[Form]\nLeft=7\n;Left=1\n# Left=2\n"},
        EditRow{"KeyBeforeAnySection", "Left=1\n[Form]\nTop=2\n", "Left",
                "Left=1\n[Form]\nTop=2\nLeft=7\n"},
        EditRow{"NoLineEndAtTheEnd", "[Form]\nTop=4", "Left", "[Form]\nTop=4\nLeft=7\n"},
        EditRow{"NewSectionAfterLastLine", "[Other]\nK=V", "Left",
                "[Other]\nK=V\n[Form]\nLeft=7\n"},
        EditRow{"WindowsLineEndsForNewLines", "[Other]\r\nK=V\r\n[Form]\r\nTop=4\r\n", "Left",
                "[Other]\r\nK=V\r\n[Form]\r\nTop=4\r\nLeft=7\r\n"},
        EditRow{"SignatureKept", "\xEF\xBB\xBF[Form]\nLeft=1\n", "Left",
                "\xEF\xBB\xBF[Form]\nLeft=7\n"},
        EditRow{"OnlySignature", "\xEF\xBB\xBF", "Left", "\xEF\xBB\xBF[Form]\nLeft=7\n"}),
    test_tables::rowName<EditRow>);

TEST(TIniFileWrite, KeepsTheFilesPermissionBits)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, "[Form]\nLeft=1\n");
    // 0640 differs from the 0600 a new file gets. A write replaces the file with a temporary, so
    // the old bits survive only if they are carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    TIniFile(path).writeInteger("Form", "Left", 2);

    EXPECT_EQ(permissions(path), 0640u);
    EXPECT_EQ(TIniFile(path).readInteger("Form", "Left", 100), 2);
}

TEST(TIniFileWrite, FirstWriteMakesPrivateFoldersAndFile)
{
    SettingsFolder folder;
    const std::string path = folder.path("home/.config/vinor1qx.INI");

    TIniFile(path).writeInteger("Form", "Top", 5);

    // Both missing levels are created, and each must be closed to other users, not just the
    // innermost one.
    EXPECT_EQ(permissions(folder.path("home")), 0700u);
    EXPECT_EQ(permissions(folder.path("home/.config")), 0700u);
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(SettingsFolder::readBytes(path), "[Form]\nTop=5\n");
}

TEST(TIniFileWrite, NothingIsHeldBetweenCalls)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    TIniFile first(path);
    const TIniFile second(path);

    first.writeInteger("Form", "Left", 1);
    EXPECT_EQ(second.readInteger("Form", "Left", 100), 1);
    SettingsFolder::writeBytes(path, "[Form]\nTop=9\n"); // edited behind both objects' backs
    // Had the first object kept the text from its earlier write, this write would bring that text
    // back and lose Top=9.
    first.writeInteger("Form", "Left", 2);
    EXPECT_EQ(second.readInteger("Form", "Top", 100), 9);
    EXPECT_EQ(second.readInteger("Form", "Left", 100), 2);
}

TEST(TIniFileWrite, ALinkKeepsPointingAtTheUpdatedFile)
{
    SettingsFolder folder;
    ASSERT_EQ(::mkdir(folder.path("dotfiles").c_str(), 0700), 0);
    const std::string real = folder.path("dotfiles/vinor1qx.INI");
    const std::string link = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(real, "[Form]\nLeft=1\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    // Renaming a temporary onto the link's own path would replace the link with a plain file and
    // leave the real one outdated. The write has to go to the file the link points at.
    TIniFile(link).writeInteger("Form", "Left", 2);

    struct stat st = {};
    // lstat looks at the link itself. stat would follow it and report a regular file whether or
    // not the link survived.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(SettingsFolder::readBytes(real), "[Form]\nLeft=2\n");
}

// A write that must fail, leave whatever stood at the path byte for byte, and leave no
// temporary behind. `prepare` builds the scene and returns the settings path.
struct FailedRow {
    const char *name;
    // A function rather than a ready path, because the folder it works in exists only once the
    // test is running.
    std::function<std::string(const SettingsFolder &)> prepare;
    // These defaults form a valid write, so a row that sets only the scene can fail only because
    // of the scene.
    std::string section = "Form";
    std::string key = "Left";
    std::string value = "7";
    std::string named{}; // what the message names, below the folder; empty: the settings file
};

class FailedWrite : public testing::TestWithParam<FailedRow>
{
};

TEST_P(FailedWrite, ThrowsAndLeavesEverythingAsItWas)
{
    SettingsFolder folder;
    // The scene has to be complete before the names and bytes are recorded, since those are what
    // the write must leave unchanged.
    const std::string path = GetParam().prepare(folder);
    const std::set<std::string> namesBefore = folder.names();
    const std::string bytesBefore = SettingsFolder::readBytes(path);

    // Rows that set no name expect the settings file in the message. With "config" the message
    // must name that folder instead.
    const std::string named = GetParam().named.empty() ? path : folder.path(GetParam().named);

    TIniFile ini(path);
    try {
        // The read-only scenes depend on permission bits being enforced, and root normally
        // bypasses them. The object is local to the try block, so it is gone before the handler
        // and the comparisons below run.
        const testkit::PermissionChecks checks;
        ASSERT_TRUE(checks.isActive());
        ini.writeString(GetParam().section, GetParam().key, GetParam().value);
        // Reached only if the write returned without throwing, since the exception would skip it.
        ADD_FAILURE() << "the write succeeded";
    } catch (const TIniFileError &e) {
        // The whole message is compared, so changing its wording in TIniFileError breaks these
        // tests.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + named);
    }
    EXPECT_EQ(SettingsFolder::readBytes(path), bytesBefore);
    EXPECT_EQ(folder.names(), namesBefore);
}

std::string settingsWith(const SettingsFolder &folder, const std::string &content)
{
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, content);
    return path;
}

// Builds a row whose file is sound and writable, so only the given section, key or value can be
// the reason for the refusal. For example, the value "1\n[Other]\nK=evil" would be read back as
// Left=1 followed by another section, and the key " Left" would be read back as "Left".
FailedRow badName(const char *name, std::string section, std::string key, std::string value)
{
    return FailedRow{
        name,
        [](const SettingsFolder &f) { return settingsWith(f, "[Form]\nLeft=1\n[Other]\nK=V\n"); },
        std::move(section), std::move(key), std::move(value)};
}

// A folder made read-only that refuses the write's temporary file: the message names it.
FailedRow refusedBy(const char *name, std::function<std::string(const SettingsFolder &)> prepare,
                    std::string folder)
{
    // Only the name and the scene are given, so section, key and value keep their valid defaults.
    // The folder is assigned afterwards because it is the last member, behind those three.
    FailedRow row{name, std::move(prepare)};
    row.named = std::move(folder);
    return row;
}

INSTANTIATE_TEST_SUITE_P(Scenes, FailedWrite,
                         testing::Values(
                             // Failures that hit root as well: the path cannot hold a file.
                             FailedRow{"PathIsFolder",
                                       [](const SettingsFolder &f) {
                                           const std::string path = f.path("vinor1qx.INI");
                                           ::mkdir(path.c_str(), 0700);
                                           SettingsFolder::writeBytes(path + "/inside", "kept\n");
                                           return path;
                                       }},
                             FailedRow{"FolderIsAFile",
                                       [](const SettingsFolder &f) {
                                           // No file can exist below a plain file whatever the
                                           // permissions are, so this fails for root too.
                                           SettingsFolder::writeBytes(f.path("config"),
                                                                      "not a folder\n");
                                           // The row sets no name of its own, so the message must
                                           // give this path and not the file standing in the
                                           // folder's place.
                                           return f.path("config/vinor1qx.INI");
                                       }},
                             // The folder refuses the temporary file the write replaces the
                             // file with; a file there may itself be writable.
                             refusedBy(
                                 "ReadOnlyFolder",
                                 [](const SettingsFolder &f) {
                                     ::mkdir(f.path("config").c_str(), 0700);
                                     const std::string path = f.path("config/vinor1qx.INI");
                                     // Must come before the chmod, because a folder with mode 0555
                                     // would refuse this file as well.
                                     SettingsFolder::writeBytes(path, "[Form]\nLeft=1\n");
                                     ::chmod(f.path("config").c_str(), 0555);
                                     return path;
                                 },
                                 "config"),
                             refusedBy(
                                 "ReadOnlyFolderWithoutTheFile",
                                 [](const SettingsFolder &f) {
                                     ::mkdir(f.path("config").c_str(), 0555);
                                     return f.path("config/vinor1qx.INI");
                                 },
                                 "config"),
                             refusedBy(
                                 "MissingFoldersUnderAReadOnlyOne",
                                 [](const SettingsFolder &f) {
                                     ::mkdir(f.path("config").c_str(), 0555);
                                     // The message must name config, the existing folder that
                                     // refuses, and not the missing folders below it.
                                     return f.path("config/home/.config/vinor1qx.INI");
                                 },
                                 "config"),
                             // Names and values that would not read back as written.
                             badName("LineBreakInValue", "Form", "Left", "1\n[Other]\nK=evil"),
                             badName("CarriageReturnInValue", "Form", "Left", "1\rTop=2"),
                             badName("EqualsInKey", "Form", "Le=ft", "7"),
                             badName("EmptyKeyName", "Form", "", "7"),
                             badName("KeyStartsWithBracket", "Form", "[Left", "7"),
                             badName("KeyStartsWithComment", "Form", ";Left", "7"),
                             badName("BlanksAroundKey", "Form", " Left", "7"),
                             badName("LineBreakInSection", "Form]\n[Other", "K", "7"),
                             badName("BracketInSection", "Fo]rm", "Left", "7"),
                             badName("NulInValue", "Form", "Left",
                                     std::string("1\0"
                                                 "2",
                                                 3))),
                         test_tables::rowName<FailedRow>);

TEST(TIniFileWrite, ReadOnlyFileIsLeftAlone)
{
    SettingsFolder folder;
    const std::string path = settingsWith(folder, "[Form]\nLeft=1\n");
    // The folder stays writable, and a rename needs only the folder's permission. Without a check
    // of the file itself, the write would replace a read-only file.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    const testkit::PermissionChecks checks;
    // Root may write to a file with mode 0444, so the refusal can be tested only while permission
    // checks apply.
    ASSERT_TRUE(checks.isActive());
    try {
        TIniFile(path).writeInteger("Form", "Left", 2);
        ADD_FAILURE() << "the write succeeded";
    } catch (const TIniFileError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path); // the file, not its folder
    }
    EXPECT_EQ(SettingsFolder::readBytes(path), "[Form]\nLeft=1\n");
}

// Caps the size of any file this process writes, root included, so that the write of the
// temporary file stops part-way as it would on a full disk.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Set before the limit takes effect: by default SIGXFSZ ends the process, so a write past
        // the cap would kill the test run instead of returning an error.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
        rlimit capped = m_old;
        capped.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    // Undone in reverse order: the limit goes back first, so at no moment is the cap in force with
    // the old signal handling.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // The limit and the handler belong to the whole process. A copy would restore them when it is
    // destroyed, while the original is still meant to hold the cap.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // False when setrlimit failed. A test must check it, since without the cap the write would
    // simply succeed.
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST(TIniFileWrite, WriteCutShortLeavesTheOldFileWhole)
{
    SettingsFolder folder;
    const std::string old = "[Form]\nOntop=0\nLeft=1\nTop=2\n";
    const std::string path = settingsWith(folder, old);
    TIniFile ini(path);
    {
        // The old text alone is 28 bytes, so the new one cannot fit in 16 and the write stops
        // part-way. The cap also hits any other file this process writes, such as redirected test
        // output, so the block is kept short.
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        EXPECT_THROW(ini.writeString("Form", "Name", std::string(4096, 'n')), TIniFileError);
    }
    // An in-place write would have left at most the first 16 bytes here.
    EXPECT_EQ(SettingsFolder::readBytes(path), old);
    EXPECT_EQ(folder.names(), onlyTheFile);
}

TEST(TIniFileWrite, TemporariesLeftByACrashStopNothing)
{
    SettingsFolder folder;
    const std::string path = settingsWith(folder, "[Form]\nLeft=1\n");
    // What a crash between creating and renaming the temporary leaves behind.
    SettingsFolder::writeBytes(folder.path(".vinor1qx.INI.a1B2c3"), "[Form]\nLe");
    // The unfilled name pattern itself, as an empty file. Neither leftover may be taken for the
    // settings file or block the creation of a new temporary.
    SettingsFolder::writeBytes(folder.path(".vinor1qx.INI.XXXXXX"), "");

    TIniFile ini(path);
    EXPECT_EQ(ini.readInteger("Form", "Left", 100), 1);
    ini.writeInteger("Form", "Left", 2);
    EXPECT_EQ(SettingsFolder::readBytes(path), "[Form]\nLeft=2\n");
    // The settings file and the two leftovers make three. A fourth name would be this write's own
    // temporary, and fewer would mean that a leftover had been removed.
    EXPECT_EQ(folder.names().size(), 3u); // another program's leftovers are not ours to remove
}

} // namespace
