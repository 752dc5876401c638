#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "netflow/model/flow_record.h"
#include "report/flow_summary.h"

namespace test_support {

// Lower-case hexadecimal digits of the bytes.
std::string Hex(std::span<const std::uint8_t> bytes);

// A decoded record copied out of the sink call, its values as short texts: decimal numbers,
// address texts, strings as they are, bytes and MAC addresses in hex, times as UTC nanoseconds.
struct CollectedRecord {
  std::uint16_t version = 0;
  netflow::ExporterAddress exporter;
  std::uint32_t domain = 0;
  std::uint16_t template_id = 0;
  std::int64_t receive_utc_ns = 0;
  std::vector<std::pair<std::string, std::string>> fields;  // element name, value text
  netflow::FlowSummary summary;

  // The value text of the first field of that name, or "<none>".
  std::string Value(const std::string& name) const;
};

class RecordCollector : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord& record) override;
  std::vector<CollectedRecord> records;
};

std::string ValueText(const netflow::FlowField& field);

}  // namespace test_support
