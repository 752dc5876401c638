#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "netflow/model/flow_record.h"
#include "netflow/v5/netflow_v5.h"

namespace netflow {

// One NetFlow v5 record as the decoder hands it over: typed loads of its 48 bytes beside its
// datagram's context and header count, and the same record as a general one, whose field list is
// made only for a sink that asks. Valid only during the sink call that receives it.
class V5Record {
 public:
  // The general record the records of one datagram share: its list is made for the first of them
  // that asks, and only pointed at the bytes of those after it.
  struct Shared {
    FlowRecord& record;
    bool laid_out = false;
  };

  V5Record(const ExportContext& context, std::uint16_t header_count,
           std::span<const std::uint8_t, kRecordSize> bytes, Shared& general)
      : context_(context), header_count_(header_count), bytes_(bytes), general_(general) {}

  const ExportContext& Context() const { return context_; }
  // The count its datagram's header states, whatever the datagram holds.
  std::uint16_t HeaderCount() const { return header_count_; }
  // What a flow line shows of it.
  FlowRecordFields LineFields() const { return ReadFlowRecordFields(bytes_); }
  std::uint32_t Last() const { return ReadLast(bytes_); }
  // Its fields under their IPFIX element names, as records of every version read.
  const FlowRecord& General() const;

 private:
  const ExportContext& context_;
  std::uint16_t header_count_;
  std::span<const std::uint8_t, kRecordSize> bytes_;
  Shared& general_;
};

}  // namespace netflow
