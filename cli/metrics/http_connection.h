#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "posix/unique_fd.h"

namespace cli {

// One client of a GET-only server on a non-blocking socket: reads its request head, then sends
// one answer and is done (no keep-alive). Holds at most a head's worth of what the client sends.
class HttpConnection {
 public:
  using Clock = std::chrono::steady_clock;
  // The text for a GET of the served path; may throw, which is answered 500.
  using Render = std::function<std::string()>;

  // All a client gets for its request and the answer: a client that dribbles its head one byte
  // at a time, or reads the answer as slowly, is cut off when it runs out.
  static constexpr std::chrono::seconds kTimeLimit{5};

  HttpConnection(posix::UniqueFd socket, Clock::time_point accepted);

  int Fd() const { return socket_.Get(); }
  Clock::time_point Deadline() const { return deadline_; }
  // The poll(2) events this connection waits for.
  short Events() const;
  // Reads or sends what the socket allows without waiting. False once the connection is done
  // (answered, closed by the client or failed): then it is to be dropped.
  bool Progress(std::string_view served_path, const Render& render);

 private:
  bool Read(std::string_view served_path, const Render& render);
  bool Send();

  posix::UniqueFd socket_;
  Clock::time_point deadline_;
  std::string received_;
  std::string answer_;
  std::size_t sent_ = 0;
};

}  // namespace cli
