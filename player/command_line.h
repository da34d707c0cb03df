#pragma once
// The command line: `vinora [Qt's options] [PATH]`, --help and --version.
//
// PATH is a drive (/dev/sr1), a disc image (.cue, .toc, .nrg), or the location the desktop hands
// for an audio CD (cdda://sr0/, or gvfs's folder for it, .../gvfs/cdda:host=sr0, name /dev/sr0;
// a file: URL names its file); it is played for this run instead of the settings file's Drive
// key. A second path names no single disc.
//
// Qt's own options (-platform, -style, -reverse, -display, ...) are Qt's: they and their values
// are set apart for the QApplication, and the program's parser reads what is left. The program
// reads the line before it reaches the display, so --help and --version work without one, and so
// it knows the platform and display the options choose before Qt looks for them.
//
// Units: none. Threads: any. Lifecycle: plain values. Failures: a bad line is a CommandLine that
// says so (exit, exitCode 2, err); nothing throws.

#include "control/device_factory.h"

#include <QByteArray>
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
    control::DiscChoice disc;
    // Qt's options with their values, in the order given and in the form Qt takes (the value
    // as the next argument); without the program's name.
    QStringList qtOptions;
    QByteArray platform; // the last -platform's value; empty without one
    QByteArray display;  // the last -display's value; empty without one
};

// `arguments` as QCoreApplication::arguments() gives them (the program first); an application
// object must exist, for the program's name in the help.
CommandLine readCommandLine(const QStringList &arguments);

// `arguments` (the program first) parted into Qt's options and the program's own arguments (the
// program first). Qt's are taken in the -name and --name spellings, a value also as -name=VALUE,
// up to a "--". `error` says what is wrong with one of Qt's (a value missing, or given to an
// option that takes none); the parting stops there.
struct SplitArguments {
    QStringList qt;
    QStringList own;
    QString error;
    QByteArray platform; // the last -platform's value; empty without one
    QByteArray display;  // the last -display's value; empty without one
};
SplitArguments splitQtOptions(const QStringList &arguments);

// An argument as the disc layer opens it: a cdda:// location or gvfs's folder of an audio CD
// becomes its drive, a file: URL its path (its host may only be this machine, by no name or as
// localhost); anything else is left as it is.
std::string discSourceOf(const QString &argument);

} // namespace player
