#pragma once
// The names helper's least privilege: no new privileges, and where the kernel has Landlock,
// writes only inside the names cache folder and reads only of what TLS and name resolution
// need (the system's libraries and plug-ins, its configuration and certificates).
//
// Contract
// - Threads: call once, before the process starts any thread of its own, so that every thread
//   it makes later is bound too. Lifecycle: for the rest of the process's life.
// - Failures: none thrown. Without Landlock (an old kernel, or one built without it) the process
//   runs with no new privileges alone, and nothing is said.

#include <QString>

namespace nameshelper
{

enum class Confinement { NoNewPrivileges, Landlock };

// PR_SET_NO_NEW_PRIVS, then the Landlock rules for `cacheFolder` (which must exist).
Confinement confine(const QString &cacheFolder);

} // namespace nameshelper
