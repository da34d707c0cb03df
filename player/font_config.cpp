#include "player/font_config.h"

#include <fontconfig/fontconfig.h>

#include <future>

namespace player
{

namespace
{

std::future<void> &loaded()
{
    static std::future<void> future;
    return future;
}

} // namespace

void startLoadingFontConfig()
{
    loaded() = std::async(std::launch::async, [] { FcInit(); });
}

void awaitFontConfig()
{
    if (loaded().valid())
        loaded().wait();
}

} // namespace player
