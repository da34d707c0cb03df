// An audit module for the dynamic linker (rtld-audit(7)): loaded with LD_AUDIT, it appends the
// path of every shared object the process opens, at start or later through dlopen, to the file
// named by VINORA_LOAD_LOG. A plugin loaded and unloaded again is seen too, which reading
// /proc/PID/maps of a short-lived program would miss.

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {

unsigned int la_version(unsigned int version)
{
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

unsigned int la_objopen(struct link_map *map, Lmid_t /*lmid*/, uintptr_t * /*cookie*/)
{
    const char *log = std::getenv("VINORA_LOAD_LOG");
    if (!log || !map->l_name || map->l_name[0] != '/')
        return 0;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    // One write per line, so that processes sharing the log do not mix their lines.
    char line[4096];
    const std::size_t length = std::strlen(map->l_name);
    if (length + 1 < sizeof line) {
        std::memcpy(line, map->l_name, length);
        line[length] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, line, length + 1);
    }
    ::close(fd);
    return 0;
}

} // extern "C"
