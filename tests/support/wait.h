#pragma once
// Waiting for threads and processes the test does not drive: poll a condition until it holds
// or a deadline passes.

#include <chrono>
#include <functional>
#include <thread>

namespace testkit
{

// True once `condition` holds; false when `deadline` passed first. `pause` is the time
// between two looks.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20),
                      std::chrono::microseconds pause = std::chrono::milliseconds(1))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace testkit
