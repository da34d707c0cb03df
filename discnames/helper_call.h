#pragma once
// The names helper's command line: what the player hands the helper for one lookup, and what
// the helper reads back. Nothing else reaches the helper: no environment, no settings file.
//
// Contract
// - Units: the disc as its table of contents (disc.h); the bound in milliseconds.
// - Threads: any; pure functions.
// - Failures: none thrown; a command line that is not one helperArguments() wrote (a missing
//   or malformed value, an unknown word) reads as nothing.

#include "cdaudio/disc/disc.h"
#include "discnames/lookup_settings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace discnames
{

struct HelperCall {
    cdaudio::Toc toc;
    LookupSettings settings;
    QString cacheFolder;
    std::chrono::milliseconds bound{60'000}; // the helper ends itself by then
    friend bool operator==(const HelperCall &, const HelperCall &) = default;
};

// The arguments after the program's name.
QStringList helperArguments(const HelperCall &call);
std::optional<HelperCall> helperCallFrom(const QStringList &arguments);

} // namespace discnames
