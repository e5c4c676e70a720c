#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the downloader's tests. It answers GET requests by
// exact path, one thread per connection, and closes the connection after every answer.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::test {

class HttpTestServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    std::string location;         // sent as Location when not empty
    bool announceLength = true;   // Content-Length: the whole body; otherwise the close ends it
    size_t sendFirst = std::string::npos;  // the body is cut after this many bytes
    bool hold = false;  // after sendFirst bytes, wait for Release() and then send the rest

    static Route Serve(std::string body, int status = 200) {
      Route r;
      r.status = status;
      r.body = std::move(body);
      return r;
    }
    static Route Redirect(std::string location, int status = 302) {
      Route r;
      r.status = status;
      r.location = std::move(location);
      return r;
    }
    // Announces the whole body, sends the first bytes and closes.
    Route Truncated(size_t first) const {
      Route r = *this;
      r.sendFirst = first;
      return r;
    }
    // Announces the whole body, sends the first bytes and waits for Release().
    Route Held(size_t first) const {
      Route r = Truncated(first);
      r.hold = true;
      return r;
    }
    Route WithoutLength() const {
      Route r = *this;
      r.announceLength = false;
      return r;
    }
  };

  HttpTestServer();  // throws std::runtime_error when no socket can be opened
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Paths without a route are answered with 404.
  void Add(const std::string& path, Route route);
  // Lets every held answer, now and later, send the rest of its body.
  void Release();

  std::string Url(std::string_view path) const;  // "http://127.0.0.1:PORT" + path
  int Requests(const std::string& path) const;
  int Connections() const;
  // A header of the last request of path (name in lower case); empty when it was not sent.
  std::string LastHeader(const std::string& path, const std::string& name) const;

 private:
  void AcceptLoop();
  void Answer(int fd);

  int m_listen = -1;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  bool m_released = false;
  int m_connections = 0;
  std::map<std::string, Route> m_routes;
  std::map<std::string, int> m_requests;
  std::map<std::string, std::map<std::string, std::string>> m_lastHeaders;
  std::set<int> m_open;                 // client sockets, shut down by the destructor
  std::vector<std::thread> m_answers;   // touched by the accept thread only, until it is joined
  std::thread m_acceptor;
};

}  // namespace varnel::test
