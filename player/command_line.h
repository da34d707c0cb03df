#pragma once
// The command line: `vinora [PATH]`, --help and --version.
//
// PATH is a drive (/dev/sr1), a disc image (.cue, .toc, .nrg), or the location the desktop's
// audio-CD autorun passes (cdda://sr0/ names /dev/sr0); it is played for this run instead of the
// settings file's Drive key. A second path names no single disc. The program reads it before
// it reaches the display, so --help and --version work without one.

#include "player/device_factory.h"

#include <QString>
#include <QStringList>

#include <string>

namespace player
{

struct CommandLine {
    bool exit = false; // --help, --version or a bad option: print what is below and end
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
    DiscChoice disc;
};

// `arguments` as QCoreApplication::arguments() gives them (the program first); an application
// object must exist, for the program's name in the help.
CommandLine readCommandLine(const QStringList &arguments);

// An argument as the disc layer opens it: a cdda:// location becomes its drive, a file:// URL
// its path; anything else is left as it is.
std::string discSourceOf(const QString &argument);

} // namespace player
