#pragma once

#include <cstdint>

#include "netflow/model/flow_record.h"
#include "netflow/v5/v5_record.h"

namespace netflow {

// Where the decoder hands the flow records of a datagram, in order: the one sink of records,
// whatever is made of them (lines, counts, tests' lists).
class FlowRecordSink {
 public:
  virtual ~FlowRecordSink() = default;
  virtual void OnFlowRecord(const FlowRecord& record) = 0;
  // NetFlow v5 records come typed; a sink that writes from the typed fields spares making the
  // general record's field list. By default, each goes to OnFlowRecord as a general record.
  virtual void OnV5Record(const V5Record& record) { OnFlowRecord(record.General()); }
  // False lets the decoder count a version's records without handing them over, where that
  // changes nothing else (NetFlow v5, whose records hold no templates or options).
  virtual bool WantsRecords(std::uint16_t /*version*/) const { return true; }
  // False leaves DatagramSummary::export_delay_ms unset, sparing a decode whose summary feeds no
  // figures the look at every v5 record's end that it takes.
  virtual bool WantsExportDelay() const { return true; }
};

// For a decode that only counts what it finds (figures, the doctor): v5 records are not handed
// over.
class RecordCounting final : public FlowRecordSink {
 public:
  void OnFlowRecord(const FlowRecord&) override {}
  bool WantsRecords(std::uint16_t version) const override { return version != 5; }
};

}  // namespace netflow
