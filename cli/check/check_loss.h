#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "figures/sequence_tracker.h"
#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"

namespace cli {

// Loss by the exports' sequence numbers during a check, over every stream of every sender: v5
// counts records, v9 and sFlow count datagrams. IPFIX counts records that only decoding finds,
// so its messages are not judged here.
class CheckLoss {
 public:
  // header: what the datagram's export header says.
  void Add(const netflow::ExporterAddress& sender, const netflow::ExportHeaderRead& header);
  // Units missing against units received and missing, in percent; 0 while nothing was judged.
  double Percent() const;
  std::uint64_t lost() const { return lost_; }

 private:
  using StreamKey = std::tuple<netflow::ExporterAddress, int, std::uint32_t>;
  std::map<StreamKey, figures::SequenceTracker> streams_;
  std::uint64_t received_ = 0;
  std::uint64_t lost_ = 0;
};

}  // namespace cli
