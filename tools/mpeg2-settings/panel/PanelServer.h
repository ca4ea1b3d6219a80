// The panel's HTTP server: cpp-httplib's request handling over connections that
// this class keeps, so that a slow, idle or crowding client cannot starve the page.
//   - a connection waits at most kConnectionLimits.idleSeconds for its next request,
//     and a request, once begun, must arrive whole (head and body) within
//     requestSeconds, however slowly its bytes trickle;
//   - every connection has its own thread, started when it is needed, so a
//     client that holds connections open holds only its own;
//   - the listen backlog takes a burst of connections without the kernel dropping
//     them.
// Stop() ends every connection at once, its handler's answer written or not.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <string_view>

namespace mpeg2settings::panel {

struct ConnectionLimits {
  int idleSeconds;     // between requests on one connection
  int requestSeconds;  // for a whole request to arrive, from its first byte
  int writeSeconds;    // for one write to find room
  size_t threads;      // connections served at once; more wait their turn
  int backlog;         // connections the kernel holds before they are taken
};

inline constexpr ConnectionLimits kConnectionLimits{2, 5, 5, 512, 1024};

class PanelServer : public httplib::Server {
 public:
  explicit PanelServer(const ConnectionLimits& limits = kConnectionLimits);
  ~PanelServer() override;

  // Binds 127.0.0.1:port (0: a free port); the port, or -1.
  int Bind(int port);
  // Serves until Stop(); false when the server could not start.
  bool Serve();
  // Safe from any thread, and more than once.
  void Stop();
  // Whether Stop() was called: a long answer (an event stream) ends on it.
  bool Stopping() const { return mStopping.load(); }
  // Called by a handler, on the connection's thread: the connection ends once this
  // answer is written (the request's body may be left unread).
  static void CloseAfterAnswer();

  // The server's answer to `request`, the bytes a client sent on one connection,
  // made on this thread without a socket: what a fuzz target drives.
  std::string Answer(std::string_view request);

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits mLimits;
  const int mWake;  // an eventfd, readable once Stop() is called
  std::atomic<bool> mStopping{false};
};

}  // namespace mpeg2settings::panel
