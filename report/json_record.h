#pragma once

#include <string>
#include <string_view>

#include "netflow/model/field_value.h"
#include "netflow/model/flow_record.h"
#include "report/flow_summary.h"
#include "report/record_layout.h"
#include "text/line_buffer.h"
#include "timetext/time_text.h"

namespace netflow {

// A decoded value as the default JSON lines write it: numbers bare, addresses, MACs and times
// quoted, strings escaped, other bytes in hex.
void AppendJsonValue(std::string& out, const FieldValue& value, TimeText& times);

// Writes JSON flow lines: one object of the receive time, exporter, version, domain, template
// id, the flow's start and end when known, and every field under its element name. Most values
// are written straight from the field's bytes as the layout's kinds say; the others as
// DecodeFieldValue reads them. Belongs to one thread.
class JsonRecordWriter {
 public:
  // The line of the record: layout is the record's, head the text of JsonRecordHead for it and
  // span its start and end. Valid until the next call.
  std::string_view Write(const FlowRecord& record, const RecordLayout& layout,
                         std::string_view head, const FlowSpan& span, TimeText& times);

 private:
  // The member `key` (',"start":"') of the moment's date-time, when it is known.
  [[gnu::always_inline]] char* PutMoment(char* at, std::string_view key, const FlowMoment& moment,
                                         std::int64_t receive_utc_ms, TimeText& times);
  char* PutMembers(char* at, const FlowRecord& record, const RecordLayout& layout, TimeText& times);
  // A member whose value is written the general way.
  char* PutOther(char* at, std::string_view key, const FlowField& field, TimeText& times);

  LineBuffer line_;
  std::string value_;  // PutOther's value, reused
};

}  // namespace netflow
