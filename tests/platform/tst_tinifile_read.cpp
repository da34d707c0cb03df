// Reading the settings file: the integer rule, reads through the file, the default path.

#include "platform/tinifile.h"
#include "row_name.h"
#include "settings_folder.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{

using platform::profileInteger;
using platform::TIniFile;
using settings_test::SettingsFolder;

// One text handed straight to profileInteger and the number it must give. No file is involved, so
// blanks and tabs reach the function untrimmed.
struct IntegerRow {
    const char *name;
    std::string text;
    long expected;
};

// Differs from the number in each row that parses, so a result of 99 can only mean that the text
// was refused.
constexpr long fallback = 99;

class ProfileInteger : public testing::TestWithParam<IntegerRow>
{
};

TEST_P(ProfileInteger, FollowsTheProfileRule)
{
    EXPECT_EQ(profileInteger(GetParam().text, fallback), GetParam().expected)
        << "text \"" << GetParam().text << "\"";
}

// The rows fix this rule: leading spaces, then at most one sign, then decimal digits or $ with hex
// digits, and nothing after them. The 0x prefix counts only at the very start: "-$10" gives -16,
// but "-0x10" and " 0x10" give the fallback. A value outside long is refused, not clamped. The
// negative side reaches one further than the positive: 9223372036854775808 is refused, while the
// same digits with a minus are LONG_MIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileInteger,
    testing::Values(
        IntegerRow{"Zero", "0", 0}, IntegerRow{"Seven", "7", 7},
        IntegerRow{"LeadingZeros", "007", 7}, IntegerRow{"HexPrefix", "0x1F", 31},
        IntegerRow{"HexPrefixUpperX", "0X1f", 31}, IntegerRow{"HexZero", "0x0", 0},
        IntegerRow{"Dollar", "$1f", 31}, IntegerRow{"NegativeDollar", "-$10", -16},
        IntegerRow{"SpacesAndMinus", " -12", -12}, IntegerRow{"SpacesAndPlus", "   +5", 5},
        IntegerRow{"OffScreen", "-3000", -3000},
        // Not integers: the default.
        IntegerRow{"TrailingLetters", "12abc", fallback},
        IntegerRow{"TrailingSpace", "12 ", fallback}, IntegerRow{"Empty", "", fallback},
        IntegerRow{"OnlySpaces", "   ", fallback}, IntegerRow{"OnlySign", "-", fallback},
        IntegerRow{"OnlyDollar", "$", fallback}, IntegerRow{"TwoSigns", "+-5", fallback},
        IntegerRow{"SpaceAfterSign", "- 5", fallback}, IntegerRow{"Tab", "\t5", fallback},
        IntegerRow{"BarePrefix", "0x", fallback}, IntegerRow{"BarePrefixUpper", "0X", fallback},
        IntegerRow{"BadHexDigit", "0x1G", fallback},
        IntegerRow{"SignedHexPrefix", "0x-1", fallback},
        IntegerRow{"SpaceBeforeHexPrefix", " 0x10", fallback},
        IntegerRow{"MinusHexPrefix", "-0x10", fallback},
        IntegerRow{"DollarAfterHexPrefix", "0x$10", fallback},
        // The edges of long.
        IntegerRow{"LongMax", "9223372036854775807", LONG_MAX},
        IntegerRow{"LongMin", "-9223372036854775808", LONG_MIN},
        IntegerRow{"AboveLongMax", "9223372036854775808", fallback},
        IntegerRow{"BelowLongMin", "-9223372036854775809", fallback},
        IntegerRow{"FarAboveRange", "99999999999999999999999", fallback},
        IntegerRow{"HexLongMax", "0x7FFFFFFFFFFFFFFF", LONG_MAX},
        IntegerRow{"HexAboveLongMax", "0x8000000000000000", fallback},
        IntegerRow{"DollarAboveLongMax", "$8000000000000000", fallback},
        IntegerRow{"DollarLongMin", "-$8000000000000000", LONG_MIN}),
    test_tables::rowName<IntegerRow>);

// What stands at the settings path before the read.
enum class Setup { NoFile, Text, Folder, Fifo };

// One state of the settings path and what both readers must return for it. The content is written
// only for Setup::Text; the other setups ignore it.
struct ReadRow {
    const char *name;
    Setup setup;
    std::string content;
    std::string expectedText;
    long expectedInteger;
};

// No row holds 100 as a valid number, so this result shows that the default was used.
constexpr long defaultInteger = 100;
// Tells a missing key from an empty value: without the key the read gives "none", while "Left="
// gives an empty string.
const std::string defaultText = "none";

class ReadThroughFile : public testing::TestWithParam<ReadRow>
{
};

TEST_P(ReadThroughFile, ReadsKeyLeftOfSectionForm)
{
    const ReadRow &row = GetParam();
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    // Setup::NoFile matches none of these branches, so the path stays absent.
    if (row.setup == Setup::Text)
        SettingsFolder::writeBytes(path, row.content);
    if (row.setup == Setup::Folder) {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    if (row.setup == Setup::Fifo) { // nobody writes to it: a read that opened it would hang
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }

    const TIniFile ini(path);
    // Both readers run on the same file because they can differ. "12abc" comes back unchanged as
    // text, but as an integer it gives the default.
    EXPECT_EQ(ini.readString("Form", "Left", defaultText), row.expectedText);
    EXPECT_EQ(ini.readInteger("Form", "Left", defaultInteger), row.expectedInteger);
}

// Puts Ontop ahead of the tested line, so the reader has to pass another key of the section before
// it finds Left.
std::string form(const std::string &leftLine)
{
    return "[Form]\nOntop=1\n" + leftLine + "\n";
}

// Blanks around a value are dropped before the integer rule applies, so "-12" followed by a tab is
// -12 here, although a trailing space is refused when profileInteger gets the text directly. Of
// several matching keys the first in the file wins, also across repeated sections. "[Form" without
// its bracket opens no section, so the Left below it is not found. Texts holding a NUL are given
// with an explicit length, since a plain literal would end at that byte: 8 bytes for
// BinaryGarbage, and 19 for NulInAnotherLine, which ends right after the 3.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadThroughFile,
    testing::Values(
        ReadRow{"NoFile", Setup::NoFile, "", defaultText, defaultInteger},
        ReadRow{"PathIsFolder", Setup::Folder, "", defaultText, defaultInteger},
        ReadRow{"PathIsFifo", Setup::Fifo, "", defaultText, defaultInteger},
        ReadRow{"EmptyFile", Setup::Text, "", defaultText, defaultInteger},
        ReadRow{"NoSection", Setup::Text, "[Other]\nLeft=5\n", defaultText, defaultInteger},
        ReadRow{"NoKey", Setup::Text, "[Form]\nTop=5\n", defaultText, defaultInteger},
        ReadRow{"Zero", Setup::Text, form("Left=0"), "0", 0},
        ReadRow{"Seven", Setup::Text, form("Left=7"), "7", 7},
        ReadRow{"HexPrefix", Setup::Text, form("Left=0x1F"), "0x1F", 31},
        ReadRow{"HexPrefixUpperX", Setup::Text, form("Left=0X1f"), "0X1f", 31},
        ReadRow{"Dollar", Setup::Text, form("Left=$1f"), "$1f", 31},
        ReadRow{"BlanksAroundValue", Setup::Text, form("Left =  -12\t"), "-12", -12},
        ReadRow{"Plus", Setup::Text, form("Left=+5"), "+5", 5},
        ReadRow{"TrailingLetters", Setup::Text, form("Left=12abc"), "12abc", defaultInteger},
        ReadRow{"EmptyValue", Setup::Text, form("Left="), "", defaultInteger},
        ReadRow{"BarePrefix", Setup::Text, form("Left=0x"), "0x", defaultInteger},
        ReadRow{"BadHexDigit", Setup::Text, form("Left=0x1G"), "0x1G", defaultInteger},
        ReadRow{"LongValueIsCut", Setup::Text, form("Left=" + std::string(3000, '7')),
                std::string(TIniFile::maxTextLength, '7'), defaultInteger},
        ReadRow{"NamesInOtherCase", Setup::Text, "[FORM]\nLEFT=-40\n", "-40", -40},
        ReadRow{"CommentsAround", Setup::Text, "; settings\n[Form]\n# where\nLeft=3\n; end\n", "3",
                3},
        ReadRow{"WindowsLineEnds", Setup::Text, "[Form]\r\nOntop=0\r\nLeft=3\r\n", "3", 3},
        ReadRow{"Utf8Signature", Setup::Text, "\xEF\xBB\xBF[Form]\nLeft=3\n", "3", 3},
        ReadRow{"KeyInOtherSectionOnly", Setup::Text, "[Form]\nTop=1\n[Other]\nLeft=2\n",
                defaultText, defaultInteger},
        ReadRow{"BinaryGarbage", Setup::Text, std::string("\x7f\x00\xff\xfe=[]\x01", 8),
                defaultText, defaultInteger},
        ReadRow{"GarbageAroundTheKey", Setup::Text, "junk\n[Form\nLeft=9\n", defaultText,
                defaultInteger},
        // Hand edits the reader passes over or reads from their first place.
        ReadRow{"KeyInSecondSectionOfTheName", Setup::Text,
                "[Form]\nTop=1\n[Other]\nLeft=2\n[form]\nLeft=4\n", "4", 4},
        ReadRow{"KeyGivenTwice", Setup::Text, "[Form]\nLeft=1\nLEFT=2\n[Form]\nLeft=3\n", "1", 1},
        ReadRow{"StrayLineBeforeTheKey", Setup::Text, "[Form]\nno equals here\nLeft=3\n", "3", 3},
        ReadRow{"NulInAnotherLine", Setup::Text, std::string("[Form]\nTop=\0\nLeft=3\n", 19), "3",
                3},
        ReadRow{"TextAfterTheHeader", Setup::Text, "[Form] ; window\nLeft=3\n", "3", 3},
        ReadRow{"CommentedOut", Setup::Text, "[Form]\n;Left=3\n#Left=4\n", defaultText,
                defaultInteger}),
    test_tables::rowName<ReadRow>);

TEST(TIniFileRead, OntopOfZeroAndOfOtherNumbers)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, "[Form]\nOntop=0\n[form]\nTop=-7\n[Other]\nOntop=0x1F\n");
    const TIniFile ini(path);
    // The default is 1, so a 0 must have come from the file.
    EXPECT_EQ(ini.readInteger("Form", "Ontop", 1), 0);
    EXPECT_EQ(ini.readInteger("Other", "ontop", 1), 31);
    EXPECT_EQ(ini.readInteger("FORM", "Top", 100), -7); // the two spellings are one section
}

TEST(TIniFileRead, SectionListsItsKeysInFileOrder)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, "[Form]\nTop=1\nOntop=1\nLeft=2\n[Other]\nX=1\n");
    const TIniFile ini(path);
    // The section is asked for in another case than the file uses, yet the keys come back spelled
    // and ordered as in the file, without X of the next section.
    EXPECT_EQ(ini.readSection("form"), (std::vector<std::string>{"Top", "Ontop", "Left"}));
    EXPECT_TRUE(ini.readSection("Missing").empty());
    // A missing file gives an empty list, the same as a missing section, and no error.
    EXPECT_TRUE(TIniFile(folder.path("absent.INI")).readSection("Form").empty());
}

using EnvironmentVariable = testkit::ScopedEnv;

// The two environment variables and the path they must lead to. nullopt stands for an unset
// variable and "" for one that is set but empty; the rows expect both to be passed over.
struct PathRow {
    const char *name;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string expected; // "~" stands for the password database's home folder
};

class DefaultPath : public testing::TestWithParam<PathRow>
{
};

TEST_P(DefaultPath, PicksTheConfigurationFolder)
{
    const PathRow &row = GetParam();
    // Both objects are named locals, so they live until the end of the test and defaultPath() runs
    // under their settings. An unnamed temporary would be gone before that call.
    const EnvironmentVariable configHome("XDG_CONFIG_HOME", row.configHome);
    const EnvironmentVariable home("HOME", row.home);
    std::string expected = row.expected;
    // front() needs a non-empty string, so every row must give an expected path.
    if (expected.front() == '~') {
        // The entry lives in static storage that a later getpwuid call may overwrite, and it must
        // not be freed. Its folder is therefore copied into the expected path before defaultPath()
        // runs. The lookup goes by user ID and does not depend on HOME, which these rows leave
        // unset or empty.
        const passwd *entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        expected.replace(0, 1, entry->pw_dir);
    }
    EXPECT_EQ(TIniFile::defaultPath(), expected);
}

// The order of choice is XDG_CONFIG_HOME if it is an absolute path, then .config below HOME, then
// .config below the home folder in the password database. A relative "cfg" is passed over rather
// than resolved against the working directory, and a trailing slash is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultPath,
    testing::Values(
        PathRow{"ConfigHomeAbsolute", "/srv/cfg", "/home/ann", "/srv/cfg/vinor1qx.INI"},
        PathRow{"ConfigHomeTrailingSlash", "/srv/cfg/", "/home/ann", "/srv/cfg/vinor1qx.INI"},
        PathRow{"ConfigHomeRelative", "cfg", "/home/ann", "/home/ann/.config/vinor1qx.INI"},
        PathRow{"ConfigHomeEmpty", "", "/home/ann", "/home/ann/.config/vinor1qx.INI"},
        PathRow{"ConfigHomeUnset", std::nullopt, "/home/ann", "/home/ann/.config/vinor1qx.INI"},
        PathRow{"HomeUnset", std::nullopt, std::nullopt, "~/.config/vinor1qx.INI"},
        PathRow{"HomeEmpty", std::nullopt, "", "~/.config/vinor1qx.INI"}),
    test_tables::rowName<PathRow>);

} // namespace
