#pragma once
// CD-Text as a drive returns it for READ TOC format 5: 18-byte packs, block 0, ISO 8859-1,
// each with its CRC, followed by the size-information packs (type 0x8F).

#include "drive_state.h"

#include <cstdint>
#include <vector>

namespace emulated_drive
{

// The packs for these entries (no header); empty when there are none.
std::vector<std::uint8_t> cdTextPacks(const std::vector<CdTextEntry> &entries, int firstTrack,
                                      int lastTrack);

} // namespace emulated_drive
