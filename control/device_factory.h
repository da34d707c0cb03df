#pragma once
// The device the main window's control opens: the real CD audio device on the drive or image
// the command line names, else on the one the settings name, playing through `makeOutput`.
//
// Units: a drive is what cdaudio::openDisc() opens (empty: the system's default drive).
// Threads: the factory is called where the control calls it (the user-interface thread).
// Lifecycle: the factory is called at every open, with the settings of the start-up (or Reset)
// that opens; it reads no file itself.
// Failures: a command line that names no single disc makes a device whose every open fails as
// an unusable drive's does.

#include "cdaudio/audio_output.h"
#include "cdaudio/cd_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace control
{

// What the settings say a device opens with.
struct DeviceSettings {
    std::string drive;      // empty: the system's default drive
    bool deemphasis = true; // undo the pre-emphasis of the tracks the disc flags
    friend bool operator==(const DeviceSettings &, const DeviceSettings &) = default;
};

// The disc a run plays instead of the settings' drive: what the command line names. It lasts
// for the run and is never written to the settings file.
struct DiscChoice {
    std::optional<std::string> source; // nothing: the settings' drive
    // False when the command line names no single disc (two paths): every open then fails as
    // an unusable drive does.
    bool usable = true;
};

// Makes the device an open opens, with the settings read for that open.
using ConfiguredDeviceFactory =
    std::function<std::unique_ptr<cdaudio::CdDevice>(const DeviceSettings &settings)>;

ConfiguredDeviceFactory makeDeviceFactory(cdaudio::OutputFactory makeOutput,
                                          DiscChoice choice = {});

} // namespace control
