#pragma once
// Standard error into a temporary file while the capture lives (or until text()), for the
// tests of what a program part says there. Not thread-safe: one at a time.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace testkit
{

class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(::dup(2))
    {
        std::fflush(stderr);
        if (m_file)
            ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture()
    {
        release();
        if (m_file)
            std::fclose(m_file);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // What was written; the capture ends.
    std::string text()
    {
        release();
        std::string all;
        if (!m_file)
            return all;
        std::rewind(m_file);
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    void release()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE *m_file;
    int m_saved;
};

} // namespace testkit
