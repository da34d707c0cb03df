#pragma once
// Owners for the C handles of libcdio and libcdio-paranoia. (libcue's Cd is owned in
// disc_cue.cpp: libcue.h and libcdio's headers both declare cdtext_get and cannot meet.)

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <memory>

namespace cdaudio
{

struct CdioDeleter {
    void operator()(CdIo_t *p) const { cdio_destroy(p); }
};
// Closes the paranoia drive object but leaves its CdIo_t, which has an owner of its own.
struct CddaDeleter {
    void operator()(cdrom_drive_t *d) const { cdio_cddap_close_no_free_cdio(d); }
};
struct ParanoiaDeleter {
    void operator()(cdrom_paranoia_t *p) const { cdio_paranoia_free(p); }
};
// For strings and lists libcdio hands over.
struct CdioFree {
    void operator()(char *p) const { cdio_free(p); }
};

using CdioPtr = std::unique_ptr<CdIo_t, CdioDeleter>;
using CddaPtr = std::unique_ptr<cdrom_drive_t, CddaDeleter>;
using ParanoiaPtr = std::unique_ptr<cdrom_paranoia_t, ParanoiaDeleter>;
using CdioString = std::unique_ptr<char, CdioFree>;

} // namespace cdaudio
