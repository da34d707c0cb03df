#pragma once
// A stand-in for a web service: an HTTP/1.1 server on 127.0.0.1, on a port the system picks,
// answering GET requests from the answers the test gives it and logging every request.
//
// Contract
// - Units: times on the steady clock; a request's place is its path and its query, as sent.
// - Threads: the server runs threads of its own, one per connection; every call may come from
//   any thread. Answers given after a request came apply to the next.
// - Answers: the last on() whose path equals the request's path and whose `query` (when not
//   empty) is part of the request's query answers it. Its answers are used in turn, the last one
//   again and again. A request nothing answers gets 404 with an empty JSON object. Connections
//   are kept open between requests unless an answer ends them.
// - Lifecycle: listens from construction; refuse() closes the listening socket (connections then
//   are refused, as when no server runs); the destructor ends every connection at once, also one
//   waiting out an answer's delay.
// - Failures: the constructor throws std::runtime_error when it cannot listen.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testkit
{

class WebStandIn
{
public:
    struct Answer {
        enum class Fault {
            None,
            Silent,     // reads the request, then sends nothing until the connection ends
            Close,      // closes the connection without a word
            ResetInBody // sends the head and half the body, then resets the connection
        };
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers; // Content-Length comes itself
        std::chrono::milliseconds delay{0};                       // before the status line
        Fault fault = Fault::None;
    };
    struct Request {
        std::string path;
        std::string query; // without the '?'
        std::string userAgent;
        std::chrono::steady_clock::time_point at;
    };

    WebStandIn();
    ~WebStandIn();
    WebStandIn(const WebStandIn &) = delete;
    WebStandIn &operator=(const WebStandIn &) = delete;

    // "http://127.0.0.1:<port>".
    std::string root() const;
    void on(const std::string &path, std::vector<Answer> answers, const std::string &query = {});
    void on(const std::string &path, Answer answer, const std::string &query = {})
    {
        on(path, std::vector<Answer>{std::move(answer)}, query);
    }
    void refuse();
    std::vector<Request> requests() const;

    static Answer json(std::string body, int status = 200);
    static Answer redirect(const std::string &location, int status = 307);

private:
    struct Rule {
        std::string path;
        std::string query;
        std::vector<Answer> answers;
        std::size_t next = 0;
    };

    void acceptLoop();
    void serve(int fd);
    Answer answerFor(const Request &request);
    // Sleeps up to `time`; false once the server is ending.
    bool pause(std::chrono::milliseconds time);

    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_ending;
    bool m_stop = false;
    std::vector<Rule> m_rules;
    std::vector<Request> m_requests;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace testkit
