/*
 * Runs a small threaded HTTP or HTTPS server on a loopback address for tests. The constructor
 * loads the optional TLS context, binds to port 0 so the kernel picks a free port, reads that port
 * back and starts accept_loop on its own thread. Each accepted socket gets a serve thread that
 * reads requests, records their paths under m_mutex and answers from the route table. The
 * destructor stops accepting, shuts down the open sockets and wakes stalled connections before
 * joining every thread. make_test_certificates builds a CA and a server certificate with the
 * openssl program.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovrelin::page_title::test {

// Owns the OpenSSL server context and frees it on destruction. It exists only when TLS is
// requested, so a non-null m_tls is also what makes base_url and serve use HTTPS.
struct LoopbackServer::TlsContext {
    SSL_CTX* context = nullptr;
    ~TlsContext()
    {
        if (context)
            SSL_CTX_free(context);
    }
};

LoopbackServer::LoopbackServer(Tls tls, bool ipv6, std::map<std::string, CannedAnswer> routes, std::filesystem::path const& certificates)
    : m_ipv6(ipv6)
    , m_routes(std::move(routes))
{
    // A client that stops reading early (as the title fetch does) must not
    // end the test through OpenSSL's plain writes.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls == Tls::Yes) {
        m_tls = std::make_unique<TlsContext>();
        m_tls->context = SSL_CTX_new(TLS_server_method());
        // server.pem and server.key are the file names make_test_certificates writes into the same
        // folder.
        SSL_CTX_use_certificate_chain_file(m_tls->context, (certificates / "server.pem").c_str());
        SSL_CTX_use_PrivateKey_file(m_tls->context, (certificates / "server.key").c_str(), SSL_FILETYPE_PEM);
    }
    m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ipv6) {
        // The zeroed address leaves the port at 0, so bind takes any free port; getsockname then
        // reads back the one the kernel chose.
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin6_port);
    } else {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ::listen(m_listener, 16);
    // The acceptor starts last, once m_port is known and the socket is listening.
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag is set before the shutdown, so accept_loop, woken by its failing accept, sees it
    // and returns instead of serving.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    {
        // Shutting down each open socket makes blocking reads in serve threads return 0 or an
        // error, which ends their request loops.
        std::lock_guard lock(m_mutex);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes serve threads waiting on a stall route; their wait predicate now sees m_stopping as
    // true.
    m_released.notify_all();
    for (auto& thread : m_threads)
        thread.join();
    ::close(m_listener);
}

std::string LoopbackServer::base_url() const
{
    std::string const scheme = m_tls ? "https" : "http";
    return scheme + "://" + (m_ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(m_port);
}

std::vector<std::string> LoopbackServer::paths_requested() const
{
    std::lock_guard lock(m_mutex);
    return m_paths;
}

void LoopbackServer::accept_loop()
{
    for (;;) {
        int const fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A connection accepted after stopping began is closed at once rather than given a thread.
        if (fd < 0 || m_stopping) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        // m_open and m_threads are guarded by the same mutex the destructor takes while it walks
        // m_open.
        std::lock_guard lock(m_mutex);
        m_open.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd)
{
    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(m_tls->context);
        SSL_set_fd(ssl, fd);
        // A failed handshake ends this connection without any reply.
        if (SSL_accept(ssl) <= 0) {
            SSL_free(ssl);
            return;
        }
    }
    // Both helpers choose OpenSSL or plain socket calls by whether a session exists. On the plain
    // path, MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the TLS path relies on the
    // ignored signal instead.
    auto receive = [&](char* buffer, int size) { return ssl ? SSL_read(ssl, buffer, size) : int(::recv(fd, buffer, std::size_t(size), 0)); };
    auto send_all = [&](std::string const& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            int const n = ssl ? SSL_write(ssl, bytes.data() + sent, int(bytes.size() - sent)) : int(::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    };
    // Keep-alive: one request after another until the client closes.
    std::string request;
    char buffer[4096];
    for (;;) {
        std::size_t end;
        // Reads until the blank line that ends the headers; request bodies are never read, because
        // routing uses only the request line. A read of zero or less (peer close, error or
        // shutdown) ends the connection.
        while ((end = request.find("\r\n\r\n")) == std::string::npos) {
            int const n = receive(buffer, sizeof buffer);
            if (n <= 0)
                goto done;
            request.append(buffer, std::size_t(n));
        }
        {
            std::string const line = request.substr(0, request.find("\r\n"));
            request.erase(0, end + 4);
            auto const first = line.find(' ');
            // The path is the text between the first and second spaces of the request line, so
            // "GET /page HTTP/1.1" gives "/page". Bytes after the blank line stay in request for
            // the next round.
            std::string const path = line.substr(first + 1, line.find(' ', first + 1) - first - 1);
            {
                std::lock_guard lock(m_mutex);
                // Every request is recorded, unknown paths included, so tests can prove that
                // nothing reached the server.
                m_paths.push_back(path);
            }
            auto const route = m_routes.find(path);
            if (route == m_routes.end()) {
                // An unknown path gets an empty 500 answer, and the loop goes on to the next
                // request on the same connection.
                send_all("HTTP/1.1 500 No Route\r\nContent-Length: 0\r\n\r\n");
                continue;
            }
            if (route->second.stall) {
                std::unique_lock lock(m_mutex);
                // A stall route sends nothing and waits until the destructor sets m_stopping; the
                // break then closes the connection.
                m_released.wait(lock, [this] { return m_stopping.load(); });
                break;
            }
            send_all(route->second.raw);
        }
    }
done:
    // SSL_shutdown sends the TLS close notice before the session is freed.
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
}

bool make_test_certificates(std::filesystem::path const& folder)
{
    std::filesystem::create_directories(folder);
    std::string const dir = folder.string();
    std::string const commands = "cd '" + dir + "' && "
                                                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=tovrelin-test-ca "
                                                "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null && "
                                                "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null && "
                                                "printf 'subjectAltName=IP:127.0.0.1,IP:::1\\nbasicConstraints=critical,CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > server.ext && "
                                                "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile server.ext 2>/dev/null";
    return std::system(commands.c_str()) == 0;
}

}
