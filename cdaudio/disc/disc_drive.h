#pragma once
// Real CD drives, through libcdio and libcdio-paranoia.
//
// Audio is read through paranoia (full checks, skipping allowed, a few retries) so a scratched
// sector costs at most a few seconds and then plays as silence, counted bad. The tray and
// disc state come from the drive's media event status (GET EVENT STATUS NOTIFICATION, no
// spin-up) with TEST UNIT READY behind it. The handle is given up before an eject (Linux
// refuses to eject a drive opened twice) and opened again afterwards; libcdio keeps a TOC
// once read, so a new disc gets a new handle too.

#include "cdaudio/disc/disc.h"

#include <memory>
#include <stop_token>
#include <string>

namespace cdaudio
{

// True when `path` is a block or character device, as a drive's node is.
bool isDeviceNode(const std::string &path);

// `device` empty: the system's default drive. Throws DiscError. A drive becoming ready is
// waited for as openDisc() says.
std::unique_ptr<Disc> openDrive(const std::string &device, std::stop_token stop = {});

} // namespace cdaudio
