#pragma once
// What /proc shows of a running process, for the tests of the names helper: the network and
// TLS libraries it has mapped, and its children of a name.
//
// Contract
// - Threads: any. Failures: none thrown; a process that is gone maps nothing and has no
//   children.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testkit
{

// The files of /proc/<pid>/maps that are a network or TLS library or plug-in (libssl,
// libcrypto, libQt6Network, libgnutls, Qt's TLS back-ends), each once.
std::vector<std::string> networkLibraries(pid_t pid);

// The processes whose parent is `parent` and whose command name (comm) is `name`, not reaped
// ones (zombies) included.
std::vector<pid_t> childrenNamed(pid_t parent, const std::string &name);

// True while /proc has process `pid`, a zombie not counted.
bool processRuns(pid_t pid);

} // namespace testkit
