#pragma once
// What a test of the program as a process on a desktop gives it: a folder of its own, a private
// PulseAudio server (sink "test") and session bus, the offscreen platform; and the tools it
// needs for that and to speak MPRIS from outside (gdbus, playerctl).

#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"

#include <string>

namespace programtest
{

// The tools that are not installed, comma-separated; empty when all are.
inline std::string missingDesktopTools()
{
    std::string missing = testkit::missingSoundTools();
    for (const char *tool : {"gdbus", "dbus-daemon", "playerctl"}) {
        if (!testkit::findOnPath(tool))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

// Skips the test without the tools, or fails it on CI, which needs it to run.
#define VINORA_NEED_DESKTOP_TOOLS()                                                                \
    if (const std::string missing = programtest::missingDesktopTools(); !missing.empty()) {        \
        if (std::getenv("CI"))                                                                     \
            FAIL() << missing << " not installed, and CI needs this test to run";                  \
        GTEST_SKIP() << missing << " not installed";                                               \
    }

struct DesktopSession {
    explicit DesktopSession(const std::string &prefix)
        : folder(prefix, "/tmp"), sound(folder / "pulse", "test"), bus(folder.path()),
          address("DBUS_SESSION_BUS_ADDRESS", bus.address()),
          platform("QT_QPA_PLATFORM", "offscreen")
    {
    }
    testkit::TempFolder folder;
    testkit::PulseServer sound;
    testkit::SessionBus bus;
    testkit::ScopedEnv address;
    testkit::ScopedEnv platform;
};

} // namespace programtest
