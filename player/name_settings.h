#pragma once
// Where the names of discs without titles are looked up: section Lookup of the settings file,
// keys Online (a switch: 0, off, no or false turn lookups off; settingSaysOff), Server (the web
// service's root) and CoverArt (the cover archive's root); absent keys are the defaults
// (discnames/lookup_settings.h). Read afresh at every call, so the start and every Reset pick up
// a changed setting; never written.

#include "discnames/lookup_settings.h"

namespace player
{

discnames::LookupSettings configuredLookup();

} // namespace player
