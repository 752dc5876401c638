#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace capture {

// Puts fragmented IPv4 datagrams back together, as the host's own IP stack does for a bound
// socket: a NetFlow v9 or IPFIX export larger than the path's MTU arrives in pieces. Memory is
// bounded (the oldest unfinished datagram gives way) and an unfinished datagram is given up after
// a time-out. Pure: no clock of its own, the caller passes the receive time.
class Ipv4Reassembly {
 public:
  struct Limits {
    std::size_t most_bytes =
        4 * 1024 * 1024;  // held by unfinished datagrams, like ipfrag_high_thresh
    std::size_t most_datagrams = 1024;
    std::int64_t time_out_ns = 30'000'000'000;  // like the kernel's ipfrag_time
  };

  Ipv4Reassembly() : Ipv4Reassembly(Limits{}) {}
  explicit Ipv4Reassembly(const Limits& limits) : limits_(limits) {}

  // True for an IPv4 packet that is one fragment of a larger datagram.
  static bool IsFragment(std::span<const std::uint8_t> packet);

  // Takes one fragment (the whole IPv4 packet, header first). Once the last missing piece
  // arrives, returns the rebuilt packet (unfragmented header, whole payload), valid until the next
  // call. Packets that are no fragments or are malformed are ignored.
  std::optional<std::span<const std::uint8_t>> Add(std::span<const std::uint8_t> packet,
                                                   std::int64_t now_ns);
  // Gives up the datagrams older than the time-out.
  void Expire(std::int64_t now_ns);

  // Unfinished datagrams given up: timed out, or pushed out by the memory bound.
  std::uint64_t GivenUp() const noexcept { return given_up_; }
  std::size_t HeldBytes() const noexcept { return held_bytes_; }
  std::size_t HeldDatagrams() const noexcept { return partial_.size(); }

 private:
  // Source, destination, identification, protocol: what names one datagram's pieces.
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::uint8_t>;
  struct Partial {
    std::int64_t first_seen_ns = 0;
    std::vector<std::uint8_t> header;   // the first piece's, once it came
    std::vector<std::uint8_t> payload;  // grows to the furthest piece
    std::vector<bool> blocks;           // which 8-byte blocks of the payload are in
    std::optional<std::size_t> total;   // the payload's length, once the last piece came
  };

  bool Complete(const Partial& partial) const;
  void Forget(std::map<Key, Partial>::iterator at, bool given_up);
  void MakeRoom(std::size_t bytes);

  Limits limits_;
  std::map<Key, Partial> partial_;
  std::size_t held_bytes_ = 0;
  std::uint64_t given_up_ = 0;
  std::vector<std::uint8_t> rebuilt_;
};

}  // namespace capture
