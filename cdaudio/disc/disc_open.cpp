/*
 * Decides from a source string how a disc is opened. Device nodes, an empty string and missing
 * /dev paths go to the drive; other paths must exist and are told apart by extension alone. For an
 * image, the chosen opener is wrapped in a factory that makeImageDisc can call again later.
 */
#include "cdaudio/disc/disc.h"

#include "cdaudio/disc/disc_cdio_image.h"
#include "cdaudio/disc/disc_cue.h"
#include "cdaudio/disc/disc_drive.h"
#include "cdaudio/disc/disc_image.h"
#include "cdaudio/disc/disc_log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace cdaudio
{

namespace fs = std::filesystem;

namespace
{

std::string lowerExtension(const fs::path &path)
{
    std::string extension = path.extension().string();
    // Takes unsigned char because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A .bin plays through the cue sheet beside it, whatever its case.
fs::path cueBeside(const fs::path &bin)
{
    // The first name that exists wins. With the error code, a failed lookup counts as missing
    // instead of throwing.
    for (const char *extension : {".cue", ".CUE", ".Cue"}) {
        fs::path cue = bin;
        cue.replace_extension(extension);
        std::error_code error;
        if (fs::exists(cue, error))
            return cue;
    }
    throw DiscError("The disc image " + bin.string() +
                    " has no cue sheet beside it; open the .cue instead.");
}

} // namespace

std::unique_ptr<Disc> openDisc(const std::string &source, std::stop_token stop)
{
    installCdioLogHandler();
    std::error_code error;
    // A missing /dev path is a drive that is not there (a file in /dev/shm is an image).
    if (source.empty() || isDeviceNode(source) ||
        (source.rfind("/dev/", 0) == 0 && !fs::exists(source, error)))
        return openDrive(source, std::move(stop));
    // Made absolute because the factories below keep the path: opening again must not depend on
    // the working directory.
    const fs::path path = fs::absolute(fs::path(source)).lexically_normal();
    if (!fs::exists(path, error))
        throw DiscError("The disc image " + path.string() + " does not exist.");
    const std::string extension = lowerExtension(path);
    if (extension == ".cue")
        return makeImageDisc(path.string(), [path] { return openCueSheet(path); });
    // The sheet is looked up once, and the disc carries its name, not that of the .bin.
    if (extension == ".bin") {
        const fs::path cue = cueBeside(path);
        return makeImageDisc(cue.string(), [cue] { return openCueSheet(cue); });
    }
    if (extension == ".toc")
        return makeImageDisc(path.string(), [path] { return openTocImage(path); });
    if (extension == ".nrg")
        return makeImageDisc(path.string(), [path] { return openNrgImage(path); });
    throw DiscError(path.string() + " is not a disc image Vinora can open (.cue, .bin with a .cue, "
                                    ".toc or .nrg).");
}

} // namespace cdaudio
