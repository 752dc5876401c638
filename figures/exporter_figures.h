#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "figures/decoded_records.h"
#include "figures/exporter_state.h"
#include "figures/figures_snapshot.h"
#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"

namespace netflow {
struct DatagramSummary;
}

namespace figures {

// Per-stream health figures of NetFlow v5, v9 and IPFIX exporters, judged from export headers. A
// stream is one sender's address and port with one observation domain (IPFIX), source ID (v9) or
// engine type and id (v5): two export processes behind one address keep their sequences apart.
// Feed runs on the listener thread, Snapshot on any other; a short lock guards the state.
// Memory grows with streams and their sequence counters only, both capped.
class ExporterFigures {
 public:
  static constexpr std::size_t kDefaultExporterLimit = 4096;
  // A stream of a known address and domain that first shows on a new port while the old port has
  // been silent this long is the same exporter restarted: it keeps its row and counts a restart.
  static constexpr std::int64_t kPortRestartSilenceNs = std::int64_t{10} * 1'000'000'000;

  explicit ExporterFigures(std::size_t exporter_limit = kDefaultExporterLimit)
      : exporter_limit_(exporter_limit) {}

  // One received datagram, as the decode that made its lines found it. receive_ns: nanoseconds
  // since 1970 UTC.
  void Feed(const netflow::ExporterAddress& sender, const netflow::DatagramSummary& decoded,
            std::span<const std::uint8_t> datagram, std::int64_t receive_ns);
  // The same from its header alone, with what a decoder found in it where one ran; IPFIX records
  // and loss, and v5's export delay, need that.
  void Feed(const netflow::ExporterAddress& sender, std::span<const std::uint8_t> datagram,
            const netflow::ExportHeaderRead& header, std::int64_t receive_ns,
            const std::optional<DecodedRecords>& decoded = std::nullopt);

  // Rates and ages as of now_ns.
  FiguresSnapshot Snapshot(std::int64_t now_ns) const;

 private:
  // Address equality a word at a time: every datagram's lookup compares addresses.
  static bool SameAddressWords(const netflow::IpAddress& a, const netflow::IpAddress& b) {
    std::array<std::uint64_t, 2> x{};
    std::array<std::uint64_t, 2> y{};
    std::memcpy(x.data(), a.bytes.data(), sizeof x);
    std::memcpy(y.data(), b.bytes.data(), sizeof y);
    return a.is_ipv6 == b.is_ipv6 && ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  // The port counts: each sending socket is a stream of its own.
  struct StreamKey {
    netflow::ExporterAddress sender;
    std::uint32_t domain = 0;
    bool operator==(const StreamKey& other) const {
      return sender.port == other.sender.port && domain == other.domain &&
             SameAddressWords(sender.address, other.sender.address);
    }
  };
  struct StreamKeyHash {
    std::size_t operator()(const StreamKey& key) const noexcept;
  };
  // The port does not count: what a restarted exporter keeps.
  struct IdentityKey {
    netflow::IpAddress address;
    std::uint32_t domain = 0;
    bool operator==(const IdentityKey& other) const {
      return domain == other.domain && SameAddressWords(address, other.address);
    }
  };
  struct IdentityKeyHash {
    std::size_t operator()(const IdentityKey& key) const noexcept;
  };
  using Streams = std::unordered_map<StreamKey, ExporterState, StreamKeyHash>;

  // The stream the datagram belongs to, made where there is room; end() when there is none.
  Streams::iterator StreamFor(const StreamKey& key, std::int64_t receive_ns,
                              const netflow::ExportHeaderRead& header);
  // The silent stream of the same exporter on an older port, moved to key's port; end() if none.
  Streams::iterator RestartedOnNewPort(const StreamKey& key, std::int64_t receive_ns,
                                       const netflow::ExportHeaderRead& header);

  std::size_t exporter_limit_ = kDefaultExporterLimit;
  mutable std::mutex mutex_;
  Streams streams_;
  Streams::iterator last_ = streams_.end();
  // The newest stream of each address and domain; never more entries than streams_.
  std::unordered_map<IdentityKey, StreamKey, IdentityKeyHash> newest_port_;
  OtherExporters others_;
};

}  // namespace figures
