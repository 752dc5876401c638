#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "netflow/model/exporter_address.h"
#include "netflow/model/information_elements.h"

namespace netflow {

class V5Record;  // netflow/v5/v5_record.h

// What a datagram's header says about the records it carries.
struct ExportContext {
  std::uint16_t version = 0;  // 5, 9 or 10; 0 with `sflow`
  bool sflow = false;         // an sFlow v5 datagram, its sub-agent as the domain
  ExporterAddress exporter;
  std::uint32_t domain = 0;          // v9 source ID, IPFIX observation domain; v5 engine type/id
  std::uint32_t sys_uptime_ms = 0;   // v5 and v9: the exporter's uptime at export
  std::uint32_t export_seconds = 0;  // the exporter's clock at export, seconds since 1970
  std::int64_t receive_utc_ns = 0;   // when the datagram was received, UTC since 1970
  // IPFIX: when the exporter started (systemInitTimeMilliseconds from its options), if known.
  std::optional<std::uint64_t> system_init_ms;
};

// One field of a record: its element, and its bytes as they stood on the wire.
struct FlowField {
  std::uint16_t id = 0;
  std::uint32_t enterprise = 0;
  const ElementInfo* info = nullptr;  // nullptr: an element the table does not name
  std::span<const std::uint8_t> bytes;
};

// One decoded flow record. Field bytes point into the datagram (or the held copy of its set), so
// a record is valid only during the sink call that receives it.
struct FlowRecord {
  const ExportContext* context = nullptr;
  std::uint16_t template_id = 0;  // v5: 0
  std::vector<FlowField> fields;  // in template order
  // True when the record's field list is that of the record handed to the same sink just before
  // it, in one run of a data set's records: what a sink worked out from the list still holds.
  bool same_fields_as_last = false;

  // The first field of that IANA element, or nullptr.
  const FlowField* Find(std::uint16_t id) const {
    for (const FlowField& field : fields) {
      if (field.id == id && field.enterprise == 0) {
        return &field;
      }
    }
    return nullptr;
  }
};

// Where the decoder hands the flow records of a datagram, in order: the one sink of records,
// whatever is made of them (lines, counts, tests' lists).
class FlowRecordSink {
 public:
  virtual ~FlowRecordSink() = default;
  virtual void OnFlowRecord(const FlowRecord& record) = 0;
  // NetFlow v5 records come typed first: a sink that writes from the typed fields takes the
  // record and returns true, sparing the general record's field list. One that returns false, as
  // by default, gets the same record through OnFlowRecord.
  virtual bool OnV5Record(const V5Record& /*record*/) { return false; }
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
