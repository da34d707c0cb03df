#pragma once
// A fuzz target's check of a promise: a broken one is named on stderr and ends the run as a crash
// the fuzzer keeps.

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck
{

inline void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace fuzzcheck
