#include "support/permission_checks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testkit
{

namespace
{

// The two override capabilities lie in the first of the set's two 32-bit words.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct Sets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool read(Sets &sets)
{
    return ::syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool write(Sets &sets)
{
    return ::syscall(SYS_capset, &sets.header, sets.data) == 0;
}

} // namespace

PermissionChecks::PermissionChecks()
{
    Sets sets;
    if (!read(sets))
        return;
    m_oldEffective = sets.data[0].effective;
    if ((m_oldEffective & kOverrides) == 0) {
        m_active = true;
        return;
    }
    sets.data[0].effective &= ~kOverrides;
    m_dropped = write(sets);
    m_active = m_dropped;
}

PermissionChecks::~PermissionChecks()
{
    if (!m_dropped)
        return;
    Sets sets;
    if (read(sets)) {
        sets.data[0].effective = m_oldEffective; // still permitted, so it may come back
        write(sets);
    }
}

} // namespace testkit
