#pragma once
// The desktop's media-control clients the desktop tests drive Vinora with, on the session bus
// the environment names: playerctl for what a person types, gdbus and dbus-send for the calls
// and properties playerctl does not give. Each runs to its end while this process's event loop
// answers its calls (15 s at most, then it is killed).

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace desktoptest
{

struct Ran {
    int code = -1; // -1: killed, or ended by a signal
    QString out;
    QString err;
};

Ran run(const QString &program, const QStringList &arguments);

// `playerctl -p vinora ARGUMENTS`: its output, or "error CODE: STDERR".
QString playerctl(const QStringList &arguments);

// Metadata of the current track: keys as playerctl names them ("xesam:title"), each with its
// value as playerctl prints it.
using Metadata = QList<std::pair<QString, QString>>;

// What a client sees of the keys of `expected`, in their order (`playerctl metadata KEY` for
// each): compared with `expected`, a table of what the client is to see.
Metadata shownMetadata(const Metadata &expected);

// A property of the Player interface as gdbus prints it ("(<true>,)"), or "error: STDERR".
QString mprisProperty(const QString &name);

// A method of the Player interface through dbus-send, `arguments` in its typed form
// ("int64:3000000").
Ran playerCall(const QString &method, const QStringList &arguments);

// The tools these need that are not installed, comma-separated; empty when all are.
QString missingClients();

} // namespace desktoptest
