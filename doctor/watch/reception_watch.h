#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "doctor/watch/arrived_stream.h"
#include "netflow/templates/template_view.h"

namespace capture {
class UdpSocket;
}

namespace doctor {

class PacketWatch;

// Datagrams that reached a socket, by sender (dotted quad).
struct SocketTally {
  // Senders counted one by one; datagrams of further senders count in `datagrams` only, so a
  // spray from forged addresses cannot make the tally grow without end.
  static constexpr std::size_t kMostSenders = 4096;
  std::uint64_t datagrams = 0;
  std::map<std::string, std::uint64_t> senders;
  bool more_senders = false;  // some senders were not counted one by one
  // The export streams among them, decoded; more_streams: some were counted in the total only.
  std::vector<ArrivedStream> streams;
  // The templates of what reached the socket, as its decoder keeps them at the end.
  std::vector<netflow::TemplateStreamView> templates;
  bool more_streams = false;
};

// Reads whatever reaches the socket and the packet watch until the deadline, or until cancel_fd
// (-1: none) becomes readable; either may be null, and with neither it just waits, so the
// counters read around it still cover the time.
SocketTally WatchUntil(std::chrono::steady_clock::time_point deadline, capture::UdpSocket* socket,
                       PacketWatch* packets, int cancel_fd = -1);

}  // namespace doctor
