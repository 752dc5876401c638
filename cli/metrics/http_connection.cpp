/*
 * Takes one client through two phases, told apart by whether answer_ is empty: reading until
 * JudgeRequestHead gives a verdict, then sending. Events and Progress use that same test, so the
 * event polled for matches the call that follows. The read that completes the head also builds the
 * answer and tries to send it at once.
 */
#include "cli/metrics/http_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <exception>
#include <utility>

#include "cli/metrics/http_request_head.h"
#include "posix/retry_on_eintr.h"

namespace cli {
namespace {

constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainType = "text/plain; charset=utf-8";

std::string Answer(int status, const std::string& type, const std::string& body) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusReason(status) + "\r\n";
  answer += "Content-Type: " + type + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (status == 405) {
    answer += "Allow: GET\r\n";
  }
  answer += "Connection: close\r\n\r\n";
  return answer + body;
}

// render runs only for a head judged 200; an exception from it becomes a 500 with the message as
// body.
std::string AnswerTo(const RequestHead& head, const HttpConnection::Render& render) {
  if (head.status != 200) {
    return Answer(head.status, kPlainType, std::string(StatusReason(head.status)) + "\n");
  }
  try {
    return Answer(200, kExpositionType, render());
  } catch (const std::exception& error) {
    return Answer(500, kPlainType, std::string(error.what()) + "\n");
  }
}

bool WouldWait(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

HttpConnection::HttpConnection(posix::UniqueFd socket, Clock::time_point accepted)
    : socket_(std::move(socket)), deadline_(accepted + kTimeLimit) {}

short HttpConnection::Events() const {
  return answer_.empty() ? POLLIN : POLLOUT;
}

bool HttpConnection::Progress(std::string_view served_path, const Render& render) {
  return answer_.empty() ? Read(served_path, render) : Send();
}

bool HttpConnection::Read(std::string_view served_path, const Render& render) {
  std::array<char, 4096> chunk;
  // Never more than one byte past the longest head: enough to tell that it is too long.
  const std::size_t room = RequestHead::kMaxHeadBytes + 1 - received_.size();
  // room is at least 2: a head still incomplete is at most 8191 bytes long. With a length of 0,
  // recv would return 0 and look like a client that closed.
  const ssize_t got = posix::RetryOnEintr(
      [&] { return ::recv(socket_.Get(), chunk.data(), std::min(room, chunk.size()), 0); });
  if (got < 0) {
    return WouldWait(errno);
  }
  if (got == 0) {
    return false;  // the client gave up before its head was complete
  }
  received_.append(chunk.data(), static_cast<std::size_t>(got));
  const RequestHead head = JudgeRequestHead(received_, served_path);
  if (head.status == 0) {
    return true;
  }
  received_ = std::string();
  answer_ = AnswerTo(head, render);
  return Send();
}

bool HttpConnection::Send() {
  const ssize_t sent = posix::RetryOnEintr([&] {
    // MSG_NOSIGNAL turns a write to a client that has gone into an EPIPE error instead of a
    // SIGPIPE, which by default ends the process. sent_ carries a partial send over to the next
    // call.
    return ::send(socket_.Get(), answer_.data() + sent_, answer_.size() - sent_, MSG_NOSIGNAL);
  });
  if (sent < 0) {
    return WouldWait(errno);
  }
  sent_ += static_cast<std::size_t>(sent);
  if (sent_ < answer_.size()) {
    return true;
  }
  // Whatever the client sent beyond its head stays unread: closing now may reset the connection,
  // but only after the answer is on its way.
  ::shutdown(socket_.Get(), SHUT_WR);
  return false;
}

}  // namespace cli
