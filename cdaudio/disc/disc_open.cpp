#include "cdaudio/disc/disc.h"

#include "cdaudio/disc/disc_cdio_image.h"
#include "cdaudio/disc/disc_cue.h"
#include "cdaudio/disc/disc_drive.h"
#include "cdaudio/disc/disc_image.h"
#include "cdaudio/disc/disc_log.h"
#include "cdaudio/disc/disc_toc_image.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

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

// Linux numbers its SCSI (and so ATAPI and USB) CD drives' block devices with this major.
constexpr unsigned kCdromMajor = 11;

// Whether the block device `st` describes is a CD drive, as the kernel's own view of it says:
// the CD major, or a SCSI device of type 5 (CD/DVD). Nothing is opened.
bool isCdDrive(const struct stat &st)
{
    if (::major(st.st_rdev) == kCdromMajor)
        return true;
    std::ifstream type("/sys/dev/block/" + std::to_string(::major(st.st_rdev)) + ":" +
                       std::to_string(::minor(st.st_rdev)) + "/device/type");
    int value = -1;
    return static_cast<bool>(type >> value) && value == 5;
}

// What `source` is, from its stat alone: a FIFO must not be opened (it would wait for a writer),
// nor a device that is no CD drive.
std::unique_ptr<Disc> openSource(const std::string &source, std::stop_token stop)
{
    struct stat st {
    };
    const bool exists = !source.empty() && ::stat(source.c_str(), &st) == 0;
    // A missing /dev path is a drive that is not there (a file in /dev/shm is an image).
    if (source.empty() || (exists && S_ISBLK(st.st_mode) && isCdDrive(st)) ||
        (!exists && source.rfind("/dev/", 0) == 0))
        return openDrive(source, std::move(stop));
    const fs::path path = fs::absolute(fs::path(source)).lexically_normal();
    if (!exists)
        throw DiscError("The disc image " + path.string() + " does not exist.");
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))
        throw DiscError(path.string() + " is a device but not a CD drive.");
    if (S_ISDIR(st.st_mode))
        throw DiscError(path.string() + " is a folder, not a disc image.");
    if (!S_ISREG(st.st_mode))
        throw DiscError(path.string() + " is not a regular file (" +
                        (S_ISFIFO(st.st_mode) ? "a FIFO" : "a socket") + "), not a disc image.");
    const std::string extension = lowerExtension(path);
    if (extension == ".cue")
        return makeImageDisc(path.string(), [path] { return openCueSheet(path); });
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

} // namespace

std::unique_ptr<Disc> openDisc(const std::string &source, std::stop_token stop)
{
    installCdioLogHandler();
    try {
        return openSource(source, std::move(stop));
    } catch (const DiscError &e) {
        // The warning a user sees says to load a disc; what is wrong with the one named is here.
        if (!source.empty())
            std::fprintf(stderr, "vinora: %s\n", e.what());
        throw;
    }
}

} // namespace cdaudio
