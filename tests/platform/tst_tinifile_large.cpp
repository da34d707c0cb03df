// Settings files far larger than a settings file needs: read and written as small ones are,
// across the pieces the file is read in, with every other byte kept.

#include "platform/tinifile.h"
#include "row_name.h"
#include "settings_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using platform::TIniFile;
using settings_test::SettingsFolder;

constexpr std::size_t kMebibyte = 1024 * 1024;

// Comment lines of 64 bytes, `bytes` of them in all (a multiple of 64).
std::string comments(std::size_t bytes)
{
    std::string line(63, ';');
    line += '\n';
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += line;
    return text;
}

// A comment line that ends at `offset` with `lineEnd`, then `then`.
std::string paddedTo(std::size_t offset, const std::string &then, const std::string &lineEnd = "\n")
{
    return std::string(offset - lineEnd.size(), ';') + lineEnd + then;
}

// Left of section Form read from `before`, then Left=7 written: the file becomes `after`.
struct LargeRow {
    const char *name;
    std::string before;
    std::string left; // as read; "none" when the key is missing
    std::string after;
};

class LargeFile : public testing::TestWithParam<LargeRow>
{
};

TEST_P(LargeFile, ReadAndWrittenWhole)
{
    const LargeRow &row = GetParam();
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    SettingsFolder::writeBytes(path, row.before);

    TIniFile ini(path);
    EXPECT_EQ(ini.readString("Form", "Left", "none"), row.left);
    ini.writeInteger("Form", "Left", 7);
    const std::string after = SettingsFolder::readBytes(path);
    EXPECT_EQ(after.size(), row.after.size());
    EXPECT_TRUE(after == row.after) << "the file differs from the expected bytes";
    EXPECT_EQ(ini.readInteger("Form", "Left", 100), 7);
}

// Reads and writes go through the file in pieces of 64 KiB.
constexpr std::size_t kPiece = 64 * 1024;

const std::string kBulk = comments(2 * kMebibyte);

INSTANTIATE_TEST_SUITE_P(
    Files, LargeFile,
    testing::Values(
        LargeRow{"FormAfterTwoMebibytes", kBulk + "[Form]\nOntop=0\nLeft=5\nTop=6\n", "5",
                 kBulk + "[Form]\nOntop=0\nLeft=7\nTop=6\n"},
        LargeRow{"FormBeforeTwoMebibytes", "[Form]\nLeft=5\nTop=6\n" + kBulk, "5",
                 "[Form]\nLeft=7\nTop=6\n" + kBulk},
        LargeRow{"NewKeyAfterTwoMebibytes", kBulk + "[Form]\nTop=6\n", "none",
                 kBulk + "[Form]\nTop=6\nLeft=7\n"},
        LargeRow{"NewKeyBeforeALaterSection", "[Form]\nTop=6\n" + kBulk + "[Other]\nK=V", "none",
                 "[Form]\nTop=6\nLeft=7\n" + kBulk + "[Other]\nK=V"},
        LargeRow{"NewSectionAfterAnUnendedLastLine", kBulk + "; end", "none",
                 kBulk + "; end\n[Form]\nLeft=7\n"},
        LargeRow{"KeyAcrossThePieces", paddedTo(kPiece - 10, "[Form]\nLeft = 512\nTop=6\n"), "512",
                 paddedTo(kPiece - 10, "[Form]\nLeft = 7\nTop=6\n")},
        LargeRow{"CarriageReturnAndLineFeedAcrossThePieces",
                 paddedTo(kPiece - 14, "[Form]\r\nTop=6\r\n[Other]\r\n", "\r\n"), "none",
                 paddedTo(kPiece - 14, "[Form]\r\nTop=6\r\nLeft=7\r\n[Other]\r\n", "\r\n")},
        LargeRow{"ThreeMebibyteLineBeforeTheKey",
                 "[Form]\nNote=" + std::string(3 * kMebibyte, 'n') + "\nLeft=5\nTop=6\n", "5",
                 "[Form]\nNote=" + std::string(3 * kMebibyte, 'n') + "\nLeft=7\nTop=6\n"},
        LargeRow{"ThreeMebibytesOfBlanksBeforeTheValue",
                 "[Form]\nLeft=" + std::string(3 * kMebibyte, ' ') + "5\nTop=6\n", "5",
                 "[Form]\nLeft=" + std::string(3 * kMebibyte, ' ') + "7\nTop=6\n"},
        LargeRow{"ThreeMebibyteValueIsCutWhenRead",
                 "[Form]\nLeft=" + std::string(3 * kMebibyte, '5') + "\nTop=6\n",
                 std::string(TIniFile::maxTextLength, '5'), "[Form]\nLeft=7\nTop=6\n"},
        LargeRow{"ThreeMebibyteSectionName",
                 "[" + std::string(3 * kMebibyte, 'F') + "]\nLeft=1\n[Form]\nLeft=5\nTop=6\n", "5",
                 "[" + std::string(3 * kMebibyte, 'F') + "]\nLeft=1\n[Form]\nLeft=7\nTop=6\n"}),
    test_tables::rowName<LargeRow>);

TEST(TIniFileLarge, SectionListsItsKeysPastTheFirstMebibytes)
{
    SettingsFolder folder;
    const std::string path = folder.path("vinor1qx.INI");
    const std::string longName(3 * kMebibyte, 'k');
    SettingsFolder::writeBytes(path, "[Form]\nTop=1\n" + kBulk + longName + "=2\n[form]\nLeft=3\n");
    EXPECT_EQ(TIniFile(path).readSection("Form"),
              (std::vector<std::string>{"Top", longName, "Left"}));
}

} // namespace
