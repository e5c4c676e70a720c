/*
 * Serves HTTP answers from a loopback socket whose port the kernel picks. The constructor starts
 * an accept thread that hands each connection to its own Answer thread. Answer reads the request
 * head and records its path, headers and count under m_mutex. It then copies the matching route
 * and sends it without the lock. A held answer sleeps on m_wake until Release or the destructor
 * sets its flag. The destructor sets m_stopping and shuts down every open client socket and the
 * listener. It then joins the accept thread before the answer threads, since only the accept
 * thread adds to m_answers.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace varnel::test {

namespace {

// Loops over partial sends until every byte is out. MSG_NOSIGNAL turns a closed peer into an error
// instead of SIGPIPE, and a zero-byte send also counts as failure.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

HttpTestServer::HttpTestServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 from the zeroed address lets the kernel choose a free port, which getsockname then
  // reads back into address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(m_listen, 16) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (m_listen >= 0) ::close(m_listen);
    throw std::runtime_error("HttpTestServer: no listening socket");
  }
  m_port = ntohs(address.sin_port);
  // Started last, once m_port and the listening socket are ready.
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Shutting down the client sockets under the lock makes any Answer thread blocked in recv or
    // send return.
    for (const int fd : m_open) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes held answers; they see m_stopping and skip the rest of their body.
  m_wake.notify_all();
  ::shutdown(m_listen, SHUT_RDWR);  // ends the blocked accept
  m_acceptor.join();
  // Joined only after the acceptor, because the accept thread is the only one that appends to
  // m_answers.
  for (std::thread& answer : m_answers) answer.join();
  ::close(m_listen);
}

void HttpTestServer::Add(const std::string& path, Route route) {
  std::lock_guard lock(m_mutex);
  // A second Add for the same path replaces its route; requests already answering keep their copy.
  m_routes[path] = std::move(route);
}

void HttpTestServer::Release() {
  {
    std::lock_guard lock(m_mutex);
    m_released = true;
  }
  m_wake.notify_all();
}

std::string HttpTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

int HttpTestServer::Requests(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

int HttpTestServer::Connections() const {
  std::lock_guard lock(m_mutex);
  return m_connections;
}

std::string HttpTestServer::LastHeader(const std::string& path, const std::string& name) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_lastHeaders.find(path);
  if (it == m_lastHeaders.end()) return {};
  const auto header = it->second.find(name);
  return header == it->second.end() ? std::string() : header->second;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (fd < 0) return;
    // Registering under the lock, with m_stopping checked first, keeps the destructor from missing
    // a socket or a thread.
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      ::close(fd);
      return;
    }
    ++m_connections;
    m_open.insert(fd);
    m_answers.emplace_back([this, fd] { Answer(fd); });
  }
}

void HttpTestServer::Answer(int fd) {
  std::string request;
  char buffer[4096];
  // Reads until the blank line that ends the head, or up to 64 KiB. A peer that closes first
  // leaves no terminator, so that connection is closed without an answer.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = request.find("\r\n\r\n");
  std::unique_lock lock(m_mutex);
  if (end != std::string::npos && !m_stopping) {
    // "GET /path HTTP/1.1", then one header a line.
    std::string_view head(request.data(), end + 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const size_t from = line.find(' ') + 1;
    const std::string path(line.substr(from, line.find(' ', from) - from));
    std::map<std::string, std::string>& headers = m_lastHeaders[path];
    // Cleared per request, so LastHeader reflects only the latest request of the path; a repeated
    // header name keeps its last value.
    headers.clear();
    for (head.remove_prefix(lineEnd + 2); !head.empty();) {
      const std::string_view header = head.substr(0, head.find("\r\n"));
      head.remove_prefix(header.size() + 2);
      const size_t colon = header.find(':');
      if (colon != std::string_view::npos)
        headers[Lower(std::string(header.substr(0, colon)))] = Trim(header.substr(colon + 1));
    }
    ++m_requests[path];
    const auto found = m_routes.find(path);
    // Copied so the lock can be dropped while sending; an unknown path is still counted and gets a
    // 404 "not found".
    const Route route = found != m_routes.end() ? found->second : Route::Serve("not found", 404);
    lock.unlock();

    std::string answer = "HTTP/1.1 " + std::to_string(route.status) + " Answer\r\n";
    if (!route.location.empty()) answer += "Location: " + route.location + "\r\n";
    if (route.announceLength)
      answer += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    const std::string_view body = route.body;
    // With the default sendFirst of npos, min yields the whole body, so the rest sent later is
    // empty.
    const size_t first = std::min(route.sendFirst, body.size());
    // The wait happens only for held routes whose head and first part were sent; a failed send
    // goes straight to the close.
    if (SendAll(fd, answer) && SendAll(fd, body.substr(0, first)) && route.hold) {
      lock.lock();
      m_wake.wait(lock, [this] { return m_released || m_stopping; });
      const bool stopping = m_stopping;
      lock.unlock();
      if (!stopping) SendAll(fd, body.substr(first));
    }
    // Every path reaches the erase with the lock held; a request that never completed has kept the
    // lock since it was taken.
    lock.lock();
  }
  // Closed under the lock, so that the destructor never shuts down a reused descriptor.
  m_open.erase(fd);
  ::close(fd);
}

}  // namespace varnel::test
