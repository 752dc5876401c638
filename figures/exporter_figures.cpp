/*
 * Assigns each datagram to the state of its stream and copies all rows out on request. Feed takes
 * the mutex, and StreamFor tries the last stream used, the map, a move from an older port and
 * finally a new entry. When none of these yields a stream, the datagram is counted in others_
 * alone. streams_, last_ and newest_port_ have to change together, as last_ points into the map
 * and newest_port_ holds its keys.
 */
#include "figures/exporter_figures.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "netflow/flow_decoder.h"

namespace figures {
namespace {

// A datagram whose lengths are wrong still names its stream where its header is all there.
std::uint32_t DomainOf(const netflow::ExportHeaderRead& read) {
  return read.header ? read.header->stream_id : 0;
}

// Mixes the address a word at a time, with the port and domain: Feed hashes every datagram's key.
std::size_t HashOf(const netflow::IpAddress& address, std::uint16_t port, std::uint32_t domain) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, address.bytes.data(), sizeof low);
  std::memcpy(&high, address.bytes.data() + sizeof low, sizeof high);
  // The parts do not overlap: domain in bits 0 to 31, port in 32 to 47, the IPv6 flag in bit 48.
  const std::uint64_t rest =
      std::uint64_t{address.is_ipv6} << 48 | std::uint64_t{port} << 32 | domain;
  std::uint64_t hash = low * 0x9E3779B97F4A7C15ull ^ std::rotl(high * 0xC2B2AE3D27D4EB4Full, 31) ^
                       rest * 0x165667B19E3779F9ull;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

}  // namespace

std::size_t ExporterFigures::StreamKeyHash::operator()(const StreamKey& key) const noexcept {
  return HashOf(key.sender.address, key.sender.port, key.domain);
}

std::size_t ExporterFigures::IdentityKeyHash::operator()(const IdentityKey& key) const noexcept {
  return HashOf(key.address, 0, key.domain);
}

void ExporterFigures::Feed(const netflow::ExporterAddress& sender,
                           const netflow::DatagramSummary& decoded,
                           std::span<const std::uint8_t> datagram, std::int64_t receive_ns) {
  Feed(sender, datagram, decoded.header, receive_ns, DecodedRecordsOf(decoded));
}

void ExporterFigures::Feed(const netflow::ExporterAddress& sender,
                           std::span<const std::uint8_t> datagram,
                           const netflow::ExportHeaderRead& header, std::int64_t receive_ns,
                           const std::optional<DecodedRecords>& decoded) {
  const StreamKey key{sender, DomainOf(header)};
  const std::lock_guard lock(mutex_);
  const auto it = StreamFor(key, receive_ns, header);
  if (it == streams_.end()) {
    ++others_.datagrams;
    others_.bytes += datagram.size();
    return;
  }
  it->second.Add(sender, datagram.size(), receive_ns, header, decoded);
}

ExporterFigures::Streams::iterator ExporterFigures::StreamFor(
    const StreamKey& key, std::int64_t receive_ns, const netflow::ExportHeaderRead& header) {
  // Exports come in runs from one sender: the stream of the last datagram is tried first.
  if (last_ != streams_.end() && last_->first == key) {
    return last_;
  }
  if (const auto it = streams_.find(key); it != streams_.end()) {
    return last_ = it;
  }
  last_ = streams_.end();  // inserting may rehash, which moves nothing but may invalidate it
  if (const auto moved = RestartedOnNewPort(key, receive_ns, header); moved != streams_.end()) {
    return moved;
  }
  // Checked after the move to a new port, which adds no row: a restarted exporter keeps its place
  // even when the map is full.
  if (streams_.size() >= exporter_limit_) {
    return streams_.end();
  }
  const auto it = streams_.try_emplace(key, key.sender, key.domain, receive_ns).first;
  // Replaces the key of an older port, so only the newest stream of an address and domain can be
  // moved later.
  newest_port_.insert_or_assign(IdentityKey{key.sender.address, key.domain}, key);
  return it;
}

ExporterFigures::Streams::iterator ExporterFigures::RestartedOnNewPort(
    const StreamKey& key, std::int64_t receive_ns, const netflow::ExportHeaderRead& header) {
  // The restart is counted under the header's version, so a malformed datagram cannot trigger a
  // move.
  const netflow::ExportHeader* export_header = header.WellFormed();
  const auto newest = newest_port_.find(IdentityKey{key.sender.address, key.domain});
  if (export_header == nullptr || newest == newest_port_.end()) {
    return streams_.end();
  }
  const auto old = streams_.find(newest->second);
  // The old stream must have sent this version before and been silent for 10 s: last seen at 100
  // s, it is moved at 110 s but not at 109 s.
  if (old == streams_.end() || !old->second.Seen(export_header->version) ||
      receive_ns - old->second.LastSeenNs() < kPortRestartSilenceNs) {
    return streams_.end();
  }
  // A key can change only while its node is out of the map; the state moves along with its counts.
  auto node = streams_.extract(old);
  node.key() = key;
  node.mapped().RestartOnPort(key.sender.port, export_header->version);
  newest->second = key;
  // StreamFor has already failed to find this key, so the insert cannot meet a duplicate.
  return streams_.insert(std::move(node)).position;
}

FiguresSnapshot ExporterFigures::Snapshot(std::int64_t now_ns) const {
  FiguresSnapshot snapshot;
  snapshot.taken_ns = now_ns;
  {
    // Held just for the copying, so that rows and others_ belong to the same moment; sorting
    // happens after the release and does not hold up Feed.
    const std::lock_guard lock(mutex_);
    snapshot.exporters.reserve(streams_.size());
    for (const auto& [key, state] : streams_) {
      snapshot.exporters.push_back(state.Row(now_ns));
    }
    snapshot.others = others_;
  }
  std::sort(snapshot.exporters.begin(), snapshot.exporters.end(), StreamBefore);
  return snapshot;
}

}  // namespace figures
