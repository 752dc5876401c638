#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One host's exports of every kind at once: a NetFlow v5, a v9 and two IPFIX senders, the two
// IPFIX ones sessions of one observation domain (as behind NAT, or two export processes of one
// router). Each sender numbers its own sequence without a gap, so nothing is lost; read as one
// exporter, the two IPFIX sessions would seem to lose and restart.
namespace test_support {

enum MixedSender : std::size_t { kMixedV5, kMixedV9, kMixedIpfixA, kMixedIpfixB };
inline constexpr std::size_t kMixedSenders = 4;
inline constexpr std::uint32_t kMixedIpfixDomain = 7;
inline constexpr std::uint32_t kMixedV9SourceId = 3;

struct MixedDatagram {
  MixedSender sender;
  std::vector<std::uint8_t> bytes;
};

// Flow records each sender sends in all.
inline constexpr std::array<std::uint64_t, kMixedSenders> kMixedRecords = {15, 8, 9, 7};
// Datagrams each sender sends.
inline constexpr std::array<std::uint64_t, kMixedSenders> kMixedDatagrams = {3, 3, 3, 3};

// The datagrams in sending order, stamped with this export time (seconds since 1970 UTC, and the
// nanoseconds v5 has besides).
std::vector<MixedDatagram> MixedExportDatagrams(std::uint32_t unix_secs, std::uint32_t nanos);

}  // namespace test_support
