#pragma once
// The device the main window's control opens: the real CD audio device on the drive or image
// named on the command line or in the settings file (section Device, key Drive; absent or empty
// is the system's default drive), playing through `makeOutput`. Section Playback, key Deemphasis:
// auto (or absent) undoes the pre-emphasis of tracks the disc flags, off plays them as they are.
// The keys are read afresh at every open, so a Reset picks up a changed setting. The program
// never writes them.

#include "cdaudio/audio_output.h"
#include "control/tmediaplayer.h"

#include <optional>
#include <string>

namespace player
{

// What a Drive value names: one pair of surrounding quotes (" or ') is dropped, and a leading ~/
// stands for the home folder.
std::string driveSource(std::string value);

// The Drive key of the settings file as driveSource() reads it; empty when absent.
std::string configuredDrive();

// Whether a Deemphasis value asks for de-emphasis: all but a switch's off (settingSaysOff) do.
bool deemphasisWanted(const std::string &value);

// The Deemphasis key of the settings file as deemphasisWanted() reads it; true when absent.
bool configuredDeemphasis();

// The disc a run plays instead of the Drive key's: what the command line names. It lasts for the
// run and is never written to the settings file.
struct DiscChoice {
    std::optional<std::string> source; // nothing: the Drive key
    // False when the command line names no single disc (two paths): every open then fails as
    // an unusable drive does.
    bool usable = true;
};

control::TMediaPlayer::DeviceFactory makeDeviceFactory(cdaudio::OutputFactory makeOutput,
                                                       DiscChoice choice = {});

} // namespace player
