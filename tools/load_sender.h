#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "tools/flow_load.h"

namespace nf5 {

inline constexpr int kMostRecordsPerDatagram = 99;
inline constexpr std::uint32_t kLongestSpreadMs = 86'400'000;  // a day
inline constexpr std::uint64_t kLargestBurst = 1'000'000;

struct LoadOptions {
  std::string address = "127.0.0.1";  // IPv4, dotted quad
  std::uint16_t port = 0;             // 1..65535
  int version = 5;                    // 5, 9 or 10 (IPFIX)
  std::uint64_t datagrams = 1000;
  int records_per_datagram = 30;          // 1..kMostRecordsPerDatagram
  double rate = 0;                        // datagrams per second, paced; 0: as fast as possible
  std::uint64_t seed = kDefaultFlowSeed;  // the same seed sends the same flows
  std::uint32_t spread_ms = kDefaultSpreadMs;  // flow starts lie this far back at most
  std::uint64_t burst = 1;  // datagrams sent back to back, 1..kLargestBurst; paced bursts keep
                            // the rate on average
};

struct LoadResult {
  std::uint64_t datagrams = 0;  // sent
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;    // UDP payload
  std::uint64_t refused = 0;  // not sent: the port was closed when tried (ECONNREFUSED)
  std::chrono::steady_clock::duration elapsed{};

  double DatagramsPerSecond() const;
  double RecordsPerSecond() const;
};

// The address as wire bytes, if it is an IPv4 address in dotted-quad form. Throws
// std::invalid_argument otherwise.
IPv4 DestinationAddress(const std::string& address);

// Sends options.datagrams NetFlow or IPFIX datagrams from one UDP socket, several to a system
// call, or fewer if stop is requested.
// Throws std::invalid_argument for options out of range, std::system_error when sending fails.
LoadResult SendNetflowLoad(const LoadOptions& options, std::stop_token stop = {});

}  // namespace nf5
