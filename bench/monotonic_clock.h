#pragma once
// The steady clock in nanoseconds: CLOCK_MONOTONIC, the same in every process of the machine,
// so times taken by the comparison and by the programs it runs compare directly.

#include <chrono>
#include <cstdint>

namespace bench
{

inline std::int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace bench
