#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "doctor/watch/arrived_stream.h"
#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "netflow/model/exporter_address.h"

namespace doctor {

// What arrived, decoded as ambrel listen decodes it, so that its streams and record counts are
// the ones listen's figures would show. Streams are counted one by one up to kMostStreams; those
// of further streams, and datagrams that are no export, count in the totals only.
class ArrivalAccount {
 public:
  static constexpr std::size_t kMostStreams = 4096;

  void Add(const netflow::ExporterAddress& sender, std::span<const std::uint8_t> datagram,
           std::int64_t receive_ns);
  // Sorted by sender, version and domain.
  std::vector<ArrivedStream> Streams() const;
  bool MoreStreams() const { return more_streams_; }
  // The templates of what arrived, as the decoder keeps them.
  std::vector<netflow::TemplateStreamView> Templates() const { return decoder_.TemplateViews(); }

 private:
  using Key = std::tuple<netflow::ExporterAddress, netflow::ExportVersion, std::uint32_t>;

  netflow::FlowDecoder decoder_;
  std::map<Key, ArrivedStream> streams_;
  bool more_streams_ = false;
};

}  // namespace doctor
