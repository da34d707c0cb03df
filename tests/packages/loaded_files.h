#pragma once
// The files a process has loaded: what it has mapped (shared objects, fonts, locale data) and
// what it holds open, or what a process run under the load recorder (load_recorder.cpp) opened
// as shared objects over its whole life.

#include <QStringList>

#include <sys/types.h>

namespace packagetest
{

// From /proc/PID/maps and /proc/PID/fd: absolute paths of files, each once, sorted.
QStringList filesInUse(pid_t pid);

// The environment variable naming the file the load recorder appends to.
inline constexpr const char *kLoadLogVariable = "VINORA_LOAD_LOG";

// The shared objects the recorder wrote to `logPath`, each once, sorted.
QStringList recordedLoads(const QString &logPath);

} // namespace packagetest
