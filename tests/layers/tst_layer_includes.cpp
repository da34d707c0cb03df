// Each folder is a layer: its code includes from itself and from the layers below it, never from
// above. The disc layer at the bottom owns its units (disc_units.h) and includes nothing of the
// CD audio device above it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Layer {
    const char *folder;             // below the source root; a deeper folder is a layer of its own
    std::vector<std::string> below; // what its files may include, by folder, itself first
};

const std::vector<Layer> &layers()
{
    static const std::vector<Layer> table = {
        {"cdaudio/disc", {"cdaudio/disc/"}},
        {"cdaudio", {"cdaudio/"}},
        {"discnames", {"discnames/", "cdaudio/disc/"}},
        {"nameshelper", {"nameshelper/", "discnames/", "cdaudio/disc/"}},
        {"nameshelper", {"nameshelper/", "discnames/", "cdaudio/disc/"}},
        {"platform", {"platform/"}},
        {"control", {"control/", "platform/", "cdaudio/", "discnames/"}},
        {"dialogs", {"dialogs/", "platform/", "resources/"}},
        {"player",
         {"player/", "control/", "dialogs/", "platform/", "cdaudio/", "discnames/", "resources/"}},
        {"tools", {"tools/", "cdaudio/disc/"}},
    };
    return table;
}

bool isSource(const fs::path &p)
{
    const auto ext = p.extension();
    return ext == ".h" || ext == ".cpp";
}

// The file's own layer is the deepest folder of the table that holds it.
bool inOwnLayer(const fs::path &file, const Layer &layer)
{
    const auto rel = fs::relative(file, VINORA_SOURCE_DIR).generic_string();
    for (const auto &other : layers()) {
        const std::string deeper = std::string(other.folder) + "/";
        if (deeper.size() > std::string(layer.folder).size() + 1 && rel.rfind(deeper, 0) == 0)
            return false;
    }
    return true;
}

// Every "quoted" include of the layer's files that none of its allowed folders holds, as
// "file:line: include".
std::vector<std::string> includesFromAbove(const Layer &layer)
{
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    const fs::path root = fs::path(VINORA_SOURCE_DIR) / layer.folder;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !isSource(entry.path()) || !inOwnLayer(entry.path(), layer))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string target = m[1];
            bool allowed = false;
            for (const auto &prefix : layer.below)
                allowed = allowed || target.rfind(prefix, 0) == 0;
            if (!allowed)
                found.push_back(fs::relative(entry.path(), VINORA_SOURCE_DIR).generic_string() +
                                ":" + std::to_string(number) + ": " + target);
        }
    }
    return found;
}

} // namespace

TEST(LayerIncludes, NoFolderIncludesFromALayerAboveIt)
{
    for (const auto &layer : layers()) {
        SCOPED_TRACE(layer.folder);
        ASSERT_TRUE(fs::is_directory(fs::path(VINORA_SOURCE_DIR) / layer.folder));
        std::string listed;
        for (const auto &hit : includesFromAbove(layer))
            listed += "\n  " + hit;
        EXPECT_TRUE(listed.empty()) << layer.folder << " includes from above:" << listed;
    }
}
