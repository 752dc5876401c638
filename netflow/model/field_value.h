#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_record.h"
#include "netflow/wire/wire_load.h"

namespace netflow {

// A field's value as its element's type reads it. A field whose length does not suit its type
// (an address of 3 bytes, a counter of 9) is read as bytes.
struct FieldValue {
  enum class Kind { kUnsigned, kFloat, kAddress, kMac, kString, kBytes, kTime };
  Kind kind = Kind::kBytes;
  std::uint64_t unsigned_value = 0;     // kUnsigned
  double float_value = 0;               // kFloat
  IpAddress address;                    // kAddress
  std::int64_t utc_ns = 0;              // kTime: nanoseconds since 1970 UTC
  std::span<const std::uint8_t> bytes;  // kMac, kString, kBytes
};

FieldValue DecodeFieldValue(const FlowField& field);
// The field's date-time as DecodeFieldValue reads it, in nanoseconds since 1970 UTC; nothing
// when it reads the field as anything else.
std::optional<std::int64_t> TimeOf(const FlowField& field);

// The field's value as an unsigned integer of 1 to 8 bytes; nothing for other lengths.
inline std::optional<std::uint64_t> UnsignedOf(const FlowField* field) {
  if (field == nullptr || field->bytes.empty() || field->bytes.size() > 8) {
    return std::nullopt;
  }
  return BigUnsigned(field->bytes);
}

// Nanoseconds since 1970 of a 64-bit NTP timestamp (seconds since 1900, binary fraction).
std::int64_t NtpToUnixNs(std::uint64_t ntp);

}  // namespace netflow
