/*
 * Sums, orders and groups exporter rows, working on plain copies. StreamBefore defines an order in
 * which rows of one address are neighbours; AddressGroups relies on it to cut the rows into runs,
 * and AddressTotal folds such a run into one row.
 */
#include "figures/figures_snapshot.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

namespace figures {

std::uint64_t ExporterRow::Records() const {
  // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(
      versions.begin(), versions.end(), std::uint64_t{0},
      [](std::uint64_t sum, const VersionFigures& v) { return sum + v.records; });
}

std::uint64_t ExporterRow::Malformed() const {
  return std::accumulate(malformed.begin(), malformed.end(), std::uint64_t{0});
}

bool StreamBefore(const ExporterRow& a, const ExporterRow& b) {
  const netflow::IpAddress& x = a.exporter.address;
  const netflow::IpAddress& y = b.exporter.address;
  // IPv4 sorts before IPv6. Equal rows compare false both ways, as a sort needs.
  if (x.is_ipv6 != y.is_ipv6) {
    return y.is_ipv6;
  }
  const int order = std::memcmp(x.bytes.data(), y.bytes.data(), x.bytes.size());
  if (order != 0) {
    return order < 0;
  }
  return std::tie(a.exporter.port, a.domain) < std::tie(b.exporter.port, b.domain);
}

ExporterRow AddressTotal(std::span<const ExporterRow> streams) {
  // Needs at least one row. The copy supplies the starting sums and the descriptive fields, so the
  // loop begins at the second row.
  ExporterRow total = streams.front();
  for (const ExporterRow& row : streams.subspan(1)) {
    total.datagrams += row.datagrams;
    total.bytes += row.bytes;
    total.first_seen_ns = std::min(total.first_seen_ns, row.first_seen_ns);
    total.datagrams_per_second += row.datagrams_per_second;
    total.records_per_second += row.records_per_second;
    for (std::size_t v = 0; v < total.versions.size(); ++v) {
      VersionFigures& sum = total.versions[v];
      const VersionFigures& add = row.versions[v];
      sum.datagrams += add.datagrams;
      sum.records += add.records;
      sum.datagrams_without_records += add.datagrams_without_records;
      sum.lost += add.lost;
      sum.late += add.late;
      sum.duplicates += add.duplicates;
      sum.restarts += add.restarts;
    }
    for (std::size_t m = 0; m < total.malformed.size(); ++m) {
      total.malformed[m] += row.malformed[m];
    }
    total.streams += row.streams;
    total.unchecked_datagrams += row.unchecked_datagrams;
    total.streams_evicted += row.streams_evicted;
    // Rows come in port and domain order, not by time, so each is checked against the latest so
    // far; on a tie the earlier row stays. A newer row without a clock offset, delay or sampling
    // leaves the value already held.
    if (row.last_seen_ns > total.last_seen_ns) {
      // What the latest datagram said stands for the address.
      total.last_seen_ns = row.last_seen_ns;
      total.exporter.port = row.exporter.port;
      total.domain = row.domain;
      if (row.clock_offset_ms) {
        total.clock_offset_ms = row.clock_offset_ms;
        total.clock_offset_whole_seconds = row.clock_offset_whole_seconds;
      }
      total.export_delay_ms = row.export_delay_ms ? row.export_delay_ms : total.export_delay_ms;
      total.sampling = row.sampling ? row.sampling : total.sampling;
    }
  }
  return total;
}

std::vector<std::span<const ExporterRow>> AddressGroups(std::span<const ExporterRow> rows) {
  std::vector<std::span<const ExporterRow>> groups;
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin + 1;
    // Only neighbours are compared, so unsorted rows would yield an address twice. Ports and
    // domains are ignored: rows A, A, B give groups of 2 and 1. The spans point into the caller's
    // rows, which must outlive them.
    while (end < rows.size() && rows[end].exporter.address == rows[begin].exporter.address) {
      ++end;
    }
    groups.push_back(rows.subspan(begin, end - begin));
    begin = end;
  }
  return groups;
}

}  // namespace figures
