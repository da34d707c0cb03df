#include "player/device_factory.h"

#include "cdaudio/cd_audio_device.h"
#include "platform/tinifile.h"

namespace player
{

std::string configuredDrive()
{
    const platform::TIniFile settings(platform::TIniFile::defaultPath());
    return settings.readString("Device", "Drive", "");
}

platform::TMediaPlayer::DeviceFactory makeDeviceFactory(cdaudio::OutputFactory makeOutput)
{
    return [makeOutput = std::move(makeOutput)] {
        return cdaudio::makeCdAudioDevice(configuredDrive(), makeOutput);
    };
}

} // namespace player
