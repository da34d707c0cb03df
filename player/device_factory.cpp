#include "player/device_factory.h"

#include "cdaudio/cd_audio_device.h"
#include "platform/tinifile.h"
#include "player/setting_words.h"

#include <QDir>

namespace player
{

std::string driveSource(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.rfind("~/", 0) == 0)
        value = QDir::homePath().toStdString() + value.substr(1);
    return value;
}

std::string configuredDrive()
{
    const platform::TIniFile settings(platform::TIniFile::defaultPath());
    return driveSource(settings.readString("Device", "Drive", ""));
}

bool deemphasisWanted(const std::string &value)
{
    return !settingSaysOff(QString::fromStdString(value));
}

bool configuredDeemphasis()
{
    const platform::TIniFile settings(platform::TIniFile::defaultPath());
    return deemphasisWanted(settings.readString("Playback", "Deemphasis", "auto"));
}

control::TMediaPlayer::DeviceFactory makeDeviceFactory(cdaudio::OutputFactory makeOutput,
                                                       DiscChoice choice)
{
    return [makeOutput = std::move(makeOutput), choice = std::move(choice)] {
        if (!choice.usable) {
            return cdaudio::makeCdAudioDevice(
                []() -> std::unique_ptr<cdaudio::Disc> {
                    throw cdaudio::DiscError("Vinora plays one disc at a time.");
                },
                makeOutput);
        }
        cdaudio::PlaybackEngine::Options options;
        options.deemphasis = configuredDeemphasis();
        return cdaudio::makeCdAudioDevice(choice.source ? *choice.source : configuredDrive(),
                                          makeOutput, options);
    };
}

} // namespace player
