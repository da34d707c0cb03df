#include "player/player_state.h"

namespace player
{

QString PlayStatus;
int LastTrack = 0;
int DiscTracks = 0;

void resetPlayerState()
{
    PlayStatus.clear();
    LastTrack = 0;
    DiscTracks = 0;
}

} // namespace player
