#include "PanelServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mpeg2settings::panel {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool tCloseAfterAnswer = false;

// A thread per connection being served, started when no thread is free, up to a
// bound; the threads stay for the next connections.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t most) : mMost(most) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mLock);
    mJobs.push_back(std::move(fn));
    if (mJobs.size() > mIdle && mThreads.size() < mMost) {
      mThreads.emplace_back([this] { Work(); });
    } else {
      mReady.notify_one();
    }
  }

  // Runs what is queued, then joins every thread.
  void shutdown() override {
    {
      std::lock_guard lock(mLock);
      mShutdown = true;
    }
    mReady.notify_all();
    for (auto& t : mThreads) t.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mLock);
    for (;;) {
      ++mIdle;
      mReady.wait(lock, [this] { return !mJobs.empty() || mShutdown; });
      --mIdle;
      if (mJobs.empty()) return;
      auto job = std::move(mJobs.front());
      mJobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t mMost;
  std::mutex mLock;
  std::condition_variable mReady;
  std::deque<std::function<void()>> mJobs;
  std::vector<std::thread> mThreads;
  size_t mIdle = 0;
  bool mShutdown = false;
};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

// One connection's bytes. Reading holds to the current request's deadline, so a
// client that sends a byte a second is cut off like one that sends nothing; every
// wait also ends when the server stops.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, int wake, const ConnectionLimits& limits)
      : mSock(sock), mWake(wake), mLimits(limits) {}

  // Whether a request begins within the idle time (bytes already here count).
  bool AwaitRequest() {
    if (mPos < mEnd) return true;
    return Wait(POLLIN, Clock::now() + std::chrono::seconds(mLimits.idleSeconds));
  }
  void BeginRequest() { mDeadline = Clock::now() + std::chrono::seconds(mLimits.requestSeconds); }

  bool is_readable() const override { return mPos < mEnd || Wait(POLLIN, mDeadline); }
  bool is_writable() const override {
    return Wait(POLLOUT, Clock::now() + std::chrono::seconds(mLimits.writeSeconds));
  }

  // Whether a read ran out of time or found the connection closed: what follows on
  // the connection, if anything, is not the start of a request.
  bool Broken() const { return mBroken; }

  ssize_t read(char* ptr, size_t size) override {
    if (mPos == mEnd) {
      const ssize_t got = Wait(POLLIN, mDeadline) ? recv(mSock, mBuffer, sizeof mBuffer, 0) : -1;
      if (got <= 0) {
        mBroken = true;
        return got;
      }
      mPos = 0;
      mEnd = static_cast<size_t>(got);
    }
    const size_t n = std::min(size, mEnd - mPos);
    std::copy_n(mBuffer + mPos, n, ptr);
    mPos += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return send(mSock, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(mSock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressText(address, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(mSock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressText(address, ip, port);
    }
  }
  socket_t socket() const override { return mSock; }

 private:
  // True when the socket is ready for `events` before `deadline` and the server is
  // not stopping.
  bool Wait(short events, Clock::time_point deadline) const {
    pollfd fds[] = {{mSock, events, 0}, {mWake, POLLIN, 0}};
    for (;;) {
      const int ready = poll(fds, 2, MillisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && fds[1].revents == 0 &&
             (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  const int mSock;
  const int mWake;
  const ConnectionLimits mLimits;
  Clock::time_point mDeadline = Clock::now();
  char mBuffer[4096];
  size_t mPos = 0;
  size_t mEnd = 0;
  bool mBroken = false;
};

// A connection's bytes given whole, and the answer collected.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : mIn(in) {}
  std::string& Out() { return mOut; }

  bool is_readable() const override { return mPos < mIn.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, mIn.size() - mPos);
    std::copy_n(mIn.data() + mPos, n, ptr);
    mPos += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    mOut.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8080;
  }
  socket_t socket() const override { return -1; }

 private:
  std::string_view mIn;
  size_t mPos = 0;
  std::string mOut;
};

}  // namespace

PanelServer::PanelServer(const ConnectionLimits& limits)
    : mLimits(limits), mWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  const size_t threads = limits.threads;
  new_task_queue = [threads] { return new ConnectionThreads(threads); };
  // A browser keeps a few connections and sends everything over them.
  set_keep_alive_max_count(1000);
  set_keep_alive_timeout(limits.idleSeconds);
}

PanelServer::~PanelServer() {
  if (mWake >= 0) close(mWake);
}

int PanelServer::Bind(int port) {
  const int bound =
      port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  // The library listens with a backlog of 5; a second listen() only changes it.
  if (bound >= 0) ::listen(svr_sock_, mLimits.backlog);
  return bound;
}

bool PanelServer::Serve() { return mWake >= 0 && listen_after_bind(); }

void PanelServer::Stop() {
  mStopping = true;
  const uint64_t one = 1;
  if (mWake >= 0) (void)!::write(mWake, &one, sizeof one);
  stop();
}

std::string PanelServer::Answer(std::string_view request) {
  MemoryStream stream(request);
  for (;;) {
    bool closed = false;
    tCloseAfterAnswer = false;
    const bool answered = process_request(stream, false, closed, {});
    if (!answered || closed || tCloseAfterAnswer || !stream.is_readable()) break;
  }
  return std::move(stream.Out());
}

void PanelServer::CloseAfterAnswer() { tCloseAfterAnswer = true; }

bool PanelServer::process_and_close_socket(socket_t sock) {
  {
    ConnectionStream stream(sock, mWake, mLimits);
    for (size_t left = keep_alive_max_count_; left > 0 && !Stopping(); --left) {
      if (!stream.AwaitRequest()) break;
      stream.BeginRequest();
      bool closed = false;
      tCloseAfterAnswer = false;
      const bool answered = process_request(stream, left == 1, closed, {});
      if (!answered || closed || stream.Broken() || tCloseAfterAnswer) break;
    }
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return true;
}

}  // namespace mpeg2settings::panel
