/*
 * The constructor opens a listening socket and starts a thread, which takes requests in turn,
 * records each one it can parse and answers with what the test's handler returns. Tests build
 * their address with Url and read the records through Seen or Count, which share a mutex with that
 * thread. The handler runs on the server's thread and outside the mutex, so state it shares with
 * the test needs its own guard.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the web-client tests: one thread, one connection at a
// time, at most `maxRequests` requests and `seconds` of life, loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ml::testing {

struct SeenRequest {
  std::string method, target, headers, body;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

class LocalServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  explicit LocalServer(Handler handler, int maxRequests = 16, double seconds = 20)
      : handler_(std::move(handler)), maxRequests_(maxRequests) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers running side by side don't collide.
    // getsockname below reads back the number it chose.
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // Started last, because Serve reads fd_ and deadline_ without a lock.
    thread_ = std::thread([this] { Serve(); });
  }
  // An idle server notices stop_ within one 50 ms poll, but a request in progress is finished
  // first, so whatever the handler captures must outlive this object. The socket is closed only
  // after the join, when the thread can no longer use it.
  ~LocalServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<SeenRequest> Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_.size();
  }

 private:
  void Serve() {
    int served = 0;
    while (!stop_ && served < maxRequests_ && std::chrono::steady_clock::now() < deadline_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Counts accepted connections, including one that never sends a full head.
      ++served;
      Handle(c);
      close(c);
    }
  }

  void Handle(int c) {
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    size_t need = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && data.size() < (1 << 20)) {
      // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a length of 20 is complete
      // at 124. Without a length header need stays 0 and the head alone is enough.
      if (headEnd != std::string::npos && data.size() >= headEnd + 4 + need) break;
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
        const std::string head = data.substr(0, headEnd);
        for (const char* name : {"Content-Length: ", "content-length: "}) {
          const size_t i = head.find(name);
          // Both spellings are 16 characters long, and stoul stops at the line end.
          if (i != std::string::npos) need = std::stoul(head.substr(i + 16));
        }
      }
    }
    if (headEnd == std::string::npos) return;
    SeenRequest r;
    const std::string line = data.substr(0, data.find("\r\n"));
    r.method = line.substr(0, line.find(' '));
    r.target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    r.headers = data.substr(0, headEnd);
    r.body = data.substr(headEnd + 4);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Recorded before the reply is sent, so a client that has its answer already finds its
      // request in Seen.
      seen_.push_back(r);
    }
    const Reply reply = handler_(r);
    const std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                            " X\r\nContent-Type: " + reply.contentType +
                            "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
      // up into an error return instead of a SIGPIPE that would end the test process.
      const ssize_t n = send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  Handler handler_;
  int maxRequests_;
  int fd_ = -1;
  int port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

}  // namespace ml::testing
