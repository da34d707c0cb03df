#pragma once
// Tables of contents as libcdio reads them from a drive or image.

#include "cdaudio/disc/disc.h"

#include <cdio/cdio.h>

#include <string>

namespace cdaudio
{

// Throws DiscError (with libcdio's last message) when `cdio` has no readable TOC.
Toc readCdioToc(CdIo_t *cdio, const std::string &name);

} // namespace cdaudio
