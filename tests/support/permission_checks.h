#pragma once
// Permission bits that hold for root too, while the object lives: a test of a read-only file or
// folder means the same whoever runs it. Root passes them by the capabilities CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH; these leave the calling thread's effective set and come back at the
// end. Other users have neither to begin with, and nothing changes for them.
//
// Threads: capabilities belong to a thread; only the thread that made the object is checked,
// so make it on the thread that runs the code under test. Failures: isActive() says whether
// the permission bits now hold for this thread (false when the capabilities could not be
// dropped).

namespace testkit
{

class PermissionChecks
{
public:
    PermissionChecks();
    ~PermissionChecks();
    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;

    bool isActive() const { return m_active; }

private:
    bool m_dropped = false;
    bool m_active = false;
    unsigned m_oldEffective = 0; // the first word of the effective set, as it was
};

} // namespace testkit
