#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin::page_title::test {

// A canned answer: the whole text after the status line's code, headers and
// body included, or a stall that holds the connection open without a byte.
struct CannedAnswer {
    std::string raw; // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
    bool stall = false;
};

// An HTTP or HTTPS server on 127.0.0.1 or ::1 answering by path. Each
// connection has its own thread; destroying the server releases stalled
// connections and joins every thread.
class LoopbackServer {
public:
    enum class Tls : std::uint8_t {
        No = 1,
        Yes,
    };
    LoopbackServer(Tls tls, bool ipv6, std::map<std::string, CannedAnswer> routes, std::filesystem::path const& certificates = {});
    ~LoopbackServer();

    std::string base_url() const; // "http://127.0.0.1:port"
    std::vector<std::string> paths_requested() const;

private:
    void accept_loop();
    void serve(int fd);

    struct TlsContext;
    std::unique_ptr<TlsContext> m_tls;
    bool m_ipv6;
    std::map<std::string, CannedAnswer> m_routes;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::string> m_paths;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A CA and a server certificate for 127.0.0.1 and ::1 under `folder`
// (ca.pem, server.pem, server.key), made with the openssl program.
bool make_test_certificates(std::filesystem::path const& folder);

}
