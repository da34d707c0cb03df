#include "support/web_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testkit
{

namespace
{

std::string reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

WebStandIn::WebStandIn()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::runtime_error("stand-in: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listen);
        throw std::runtime_error(std::string("stand-in: cannot listen: ") + std::strerror(errno));
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

WebStandIn::~WebStandIn()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
    }
    m_ending.notify_all();
    m_acceptor.join();
    for (std::thread &t : m_threads)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

std::string WebStandIn::root() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void WebStandIn::on(const std::string &path, std::vector<Answer> answers, const std::string &query)
{
    const std::lock_guard lock(m_mutex);
    m_rules.push_back({path, query, std::move(answers), 0});
}

void WebStandIn::refuse()
{
    const std::lock_guard lock(m_mutex);
    if (m_listen >= 0) {
        ::shutdown(m_listen, SHUT_RDWR);
        // The acceptor sees the shutdown and stops; the socket closes once it has.
    }
}

std::vector<WebStandIn::Request> WebStandIn::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

WebStandIn::Answer WebStandIn::json(std::string body, int status)
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    return a;
}

WebStandIn::Answer WebStandIn::redirect(const std::string &location, int status)
{
    Answer a;
    a.status = status;
    a.headers = {{"Location", location}};
    return a;
}

void WebStandIn::acceptLoop()
{
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno; // before the lock, which may change it
        const std::lock_guard lock(m_mutex);
        if (fd < 0) {
            if (error == EINTR && !m_stop)
                continue;
            // Refused from now on: a closed socket, not one that takes connections it never
            // answers.
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        if (m_stop) {
            ::close(fd);
            return;
        }
        m_connections.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

bool WebStandIn::pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    return !m_ending.wait_for(lock, time, [this] { return m_stop; });
}

WebStandIn::Answer WebStandIn::answerFor(const Request &request)
{
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule) {
        if (rule->path != request.path ||
            (!rule->query.empty() && request.query.find(rule->query) == std::string::npos))
            continue;
        if (rule->answers.empty())
            break;
        const Answer &a = rule->answers[std::min(rule->next, rule->answers.size() - 1)];
        ++rule->next;
        return a;
    }
    return json("{}", 404);
}

void WebStandIn::serve(int fd)
{
    std::string buffer;
    bool open = true;
    while (open) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || buffer.size() > 65536) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!open)
            break;
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);

        Request request;
        request.at = std::chrono::steady_clock::now();
        const std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const std::size_t space1 = line.find(' ');
        const std::size_t space2 = line.find(' ', space1 + 1);
        const std::string target = space1 == std::string::npos
                                       ? std::string()
                                       : line.substr(space1 + 1, space2 - space1 - 1);
        const std::size_t mark = target.find('?');
        request.path = target.substr(0, mark);
        request.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
        std::size_t at = lineEnd;
        while (at != std::string::npos && at < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string header = head.substr(at + 2, next - at - 2);
            const std::size_t colon = header.find(':');
            if (colon != std::string::npos && lower(header.substr(0, colon)) == "user-agent") {
                // An empty value is logged as empty, not thrown over on this thread.
                const std::size_t value = header.find_first_not_of(' ', colon + 1);
                request.userAgent =
                    value == std::string::npos ? std::string() : header.substr(value);
            }
            at = next;
        }

        const Answer answer = answerFor(request);
        if (answer.delay.count() > 0 && !pause(answer.delay))
            break;
        if (answer.fault == Answer::Fault::Silent) {
            pause(std::chrono::hours(1));
            break;
        }
        if (answer.fault == Answer::Fault::Close)
            break;
        std::string out =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
        if (answer.fault == Answer::Fault::ResetInBody) {
            out += answer.body.substr(0, answer.body.size() / 2);
            sendAll(fd, out.data(), out.size());
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        out += answer.body;
        if (!sendAll(fd, out.data(), out.size()))
            break;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), fd),
                            m_connections.end());
    }
    ::close(fd);
}

} // namespace testkit
