/*
 * Builds a callable that keeps the output factory and the disc choice for all opens and turns each
 * open's settings into a CD audio device.
 */
#include "control/device_factory.h"

#include "cdaudio/cd_audio_device.h"

namespace control
{

ConfiguredDeviceFactory makeDeviceFactory(cdaudio::OutputFactory makeOutput, DiscChoice choice)
{
    return [makeOutput = std::move(makeOutput),
            choice = std::move(choice)](const DeviceSettings &settings) {
        // The device is still made; the error comes from its disc opener.
        if (!choice.usable) {
            return cdaudio::makeCdAudioDevice(
                []() -> std::unique_ptr<cdaudio::Disc> {
                    throw cdaudio::DiscError("Vinora plays one disc at a time.");
                },
                makeOutput);
        }
        cdaudio::PlaybackEngine::Options options;
        options.deemphasis = settings.deemphasis;
        // Only the presence of a source is tested, so even an empty one wins over settings.drive.
        return cdaudio::makeCdAudioDevice(choice.source ? *choice.source : settings.drive,
                                          makeOutput, options);
    };
}

} // namespace control
