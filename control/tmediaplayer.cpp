#include "control/tmediaplayer.h"

#include "platform/message_boxes.h"

#include <utility>

namespace control
{

using enum platform::TMPBtnType;
using platform::guarded;

TMediaPlayer::TMediaPlayer(DeviceFactory factory, QWidget *parent)
    : TransportButtons(parent), m_device(std::move(factory))
{
    connect(this, &TransportButtons::clicked, this, &TMediaPlayer::onClicked);
    connect(&m_device, &MediaDevice::titlesChanged, this, &TMediaPlayer::titlesChanged);
}

void TMediaPlayer::onClicked(TMPBtnType b)
{
    guarded([&] {
        try {
            bool doDefault = true;
            if (OnClick)
                OnClick(this, b, doDefault);
            if (doDefault)
                defaultAction(b);
        } catch (...) {
            if (OnClickFailed)
                OnClickFailed(this, b);
            throw;
        }
    });
}

void TMediaPlayer::defaultAction(TMPBtnType b)
{
    switch (b) {
    case btPlay:
        play();
        break;
    case btPause:
        pauseOrResume();
        break;
    case btStop:
        stop();
        break;
    case btNext:
        next();
        break;
    case btPrev:
        previous();
        break;
    case btEject:
        eject();
        break;
    default:
        break;
    }
}

} // namespace control
