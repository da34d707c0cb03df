#pragma once
// An environment variable set or (nullopt) removed while the object lives, for the code under
// test and the children started meanwhile; the old value comes back at the end. Not for use
// while other threads read the environment.

#include <cstdlib>
#include <optional>
#include <string>

namespace testkit
{

class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<std::string> &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void apply(const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    const char *m_name = nullptr;
    std::optional<std::string> m_old;
};

} // namespace testkit
