#pragma once
// What a names lookup costs (with --lookup): the player's peak memory over a session that looks
// the disc up through its helper, against the same session with lookups off, and the helper's
// own peak memory and CPU per lookup, run as the player runs it.

#include "bench/compare_session.h"

#include <string>
#include <vector>

namespace compare
{

struct NamesFigures {
    // ru_maxrss of the player, one per run: started, ready, given the lookup's time, quit.
    std::vector<double> withKiB, withoutKiB;
    // The helper for one lookup (the names, then the cover) against the stand-in.
    std::vector<double> helperKiB, helperCpuMs;
    std::vector<std::string> problems;
};

NamesFigures measureNames(const Session &session, const std::string &platform, int runs);
void printNames(const NamesFigures &figures);

} // namespace compare
