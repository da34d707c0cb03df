#pragma once
// Waiting for the engine's own threads: poll a condition until it holds or a deadline passes.

#include <chrono>
#include <functional>
#include <thread>

namespace reliability
{

// True once `condition` holds; false when `deadline` passed first.
inline bool pollUntil(std::chrono::milliseconds deadline, const std::function<bool()> &condition)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

} // namespace reliability
