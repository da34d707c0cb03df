#pragma once
// The comparison's closing table, on standard output.

#include "bench/compare_measure.h"

#include <optional>
#include <string>
#include <vector>

namespace compare
{

struct Report {
    std::string disc;     // what the image holds
    std::string platform; // Vinora's display platform while playing
    Timing timing;
    std::optional<PlayerFigures> vinora, mpv;
    std::optional<PlayerFigures> vinoraFlagged; // the CPU stretch on the flagged copy
    std::vector<StartupFigures> startup;
};

void printReport(const Report &report);

} // namespace compare
