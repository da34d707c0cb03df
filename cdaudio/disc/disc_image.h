#pragma once
// Disc images: what every image format shares.
//
// An ImageSource is one opened image: its table of contents and raw reads of its audio. An
// image disc wraps a source with everything a Disc needs beyond that: reads clamped to the
// lead-out, data tracks kept silent, files watched for deletion, replacement or truncation,
// the source opened again after such a change, and no eject.

#include "cdaudio/disc/disc.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cdaudio
{

struct WatchedFile {
    std::filesystem::path path;
    std::uint64_t size = 0; // when the source was opened; a shorter file is a broken image
};

class ImageSource
{
public:
    virtual ~ImageSource() = default;

    // Valid: at least one track, starts increasing, every track inside [0, leadout).
    virtual const Toc &toc() const = 0;
    // Reads `count` sectors from `lba`, all inside [0, leadout) and all of audio tracks, into
    // `out` (count * 2352 bytes, little-endian samples). Returns how many could not be read;
    // those are left silent.
    virtual int read(std::int32_t lba, int count, std::uint8_t *out) = 0;
    // What the image says of the disc and its tracks (disc.h: Titles), read at open.
    virtual DiscTitles titles() const { return {}; }
    // The files the image consists of (the sheet first).
    virtual std::vector<WatchedFile> files() const = 0;
};

// Opens the image anew; throws DiscError.
using SourceFactory = std::function<std::unique_ptr<ImageSource>()>;

// Opens the image once through `factory` (throwing its DiscError) and keeps `factory` to open it
// again after a change.
std::unique_ptr<Disc> makeImageDisc(std::string name, SourceFactory factory);

} // namespace cdaudio
