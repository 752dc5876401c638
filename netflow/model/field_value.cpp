/*
 * Turns the raw bytes of a flow field into a typed value, choosing the reading by the element's
 * type. A length that does not suit the type is no error: the value falls back to a plain number
 * or to bytes, so the field can still be shown. TimeOf and DecodeFieldValue share TimeNs and so
 * agree on which instants are valid.
 */
#include "netflow/model/field_value.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

// 70 years with 17 leap days are 25,567 days of 86,400 seconds.
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;  // 1900-01-01 to 1970-01-01
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

FieldValue Bytes(std::span<const std::uint8_t> bytes, FieldValue::Kind kind) {
  FieldValue value;
  value.kind = kind;
  value.bytes = bytes;
  return value;
}

FieldValue Number(std::uint64_t number) {
  FieldValue value;
  value.kind = FieldValue::Kind::kUnsigned;
  value.unsigned_value = number;
  return value;
}

FieldValue Real(double number) {
  FieldValue value;
  value.kind = FieldValue::Kind::kFloat;
  value.float_value = number;
  return value;
}

FieldValue Unsigned(std::span<const std::uint8_t> bytes) {
  // Any width from 1 to 8 bytes is a number, since exporters may shorten integers: 01 00 00 is
  // 65536.
  if (bytes.empty() || bytes.size() > 8) {
    return Bytes(bytes, FieldValue::Kind::kBytes);
  }
  return Number(BigUnsigned(bytes));
}

FieldValue Float(std::span<const std::uint8_t> bytes) {
  const std::uint64_t raw = BigUnsigned(bytes);
  if (bytes.size() == 4) {
    // bit_cast needs equal sizes, hence the narrowing first; 3F 80 00 00 gives 1.0.
    return Real(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
  }
  if (bytes.size() == 8) {
    return Real(std::bit_cast<double>(raw));
  }
  return Bytes(bytes, FieldValue::Kind::kBytes);
}

// The wanted size also decides the family: 16 means IPv6, anything else IPv4.
FieldValue Address(std::span<const std::uint8_t> bytes, std::size_t size) {
  if (bytes.size() != size) {
    return Bytes(bytes, FieldValue::Kind::kBytes);
  }
  FieldValue value;
  value.kind = FieldValue::Kind::kAddress;
  value.address.is_ipv6 = size == 16;
  std::copy(bytes.begin(), bytes.end(), value.address.bytes.begin());
  return value;
}

// The instant of a date-time element's bytes; nothing when their length does not suit the type
// or the instant lies beyond what nanoseconds hold.
std::optional<std::int64_t> TimeNs(std::span<const std::uint8_t> bytes, ElementType type) {
  const std::size_t wanted = type == ElementType::kSeconds ? 4 : 8;
  if (bytes.size() != wanted) {
    return std::nullopt;
  }
  const std::uint64_t raw = BigUnsigned(bytes);
  switch (type) {
    case ElementType::kSeconds:
      // Needs no range check: the largest 32-bit count gives about 4.3e18 nanoseconds, under the
      // signed limit of about 9.2e18.
      return static_cast<std::int64_t>(raw) * kNsPerSecond;
    case ElementType::kMilliseconds:
      // Beyond the year 2262 nanoseconds overflow: such a value is shown as a number.
      if (raw > static_cast<std::uint64_t>(INT64_MAX / 1'000'000)) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(raw) * 1'000'000;
    // Microsecond and nanosecond elements share the NTP layout, 32 bits of seconds and 32 of
    // binary fraction.
    default:
      return NtpToUnixNs(raw);
  }
}

bool IsTimeType(ElementType type) {
  return type == ElementType::kSeconds || type == ElementType::kMilliseconds ||
         type == ElementType::kMicroseconds || type == ElementType::kNanoseconds;
}

FieldValue Time(std::span<const std::uint8_t> bytes, ElementType type) {
  const auto utc_ns = TimeNs(bytes, type);
  if (!utc_ns) {
    // A seconds element sent in 8 bytes is thus shown as a number, and one of more than 8 bytes as
    // bytes.
    return Unsigned(bytes);
  }
  FieldValue value;
  value.kind = FieldValue::Kind::kTime;
  value.utc_ns = *utc_ns;
  return value;
}

}  // namespace

std::optional<std::int64_t> TimeOf(const FlowField& field) {
  if (field.info == nullptr || !IsTimeType(field.info->type)) {
    return std::nullopt;
  }
  return TimeNs(field.bytes, field.info->type);
}

std::int64_t NtpToUnixNs(std::uint64_t ntp) {
  // The subtraction is signed, so instants before 1970 come out negative.
  const auto seconds = static_cast<std::int64_t>(ntp >> 32) - kNtpToUnixSeconds;
  // Multiplying before the shift keeps the precision, and the product stays below 2^62. A fraction
  // of 0x80000000 gives 500,000,000 ns.
  const auto fraction_ns = static_cast<std::int64_t>(((ntp & 0xFFFFFFFFu) * kNsPerSecond) >> 32);
  return seconds * kNsPerSecond + fraction_ns;
}

FieldValue DecodeFieldValue(const FlowField& field) {
  // An element without info is read by length alone: up to 8 bytes as a number, more as bytes.
  const ElementType type = field.info != nullptr     ? field.info->type
                           : field.bytes.size() <= 8 ? ElementType::kUnsigned
                                                     : ElementType::kBytes;
  switch (type) {
    case ElementType::kUnsigned:
      return Unsigned(field.bytes);
    case ElementType::kFloat:
      return Float(field.bytes);
    case ElementType::kIPv4:
      return Address(field.bytes, 4);
    case ElementType::kIPv6:
      return Address(field.bytes, 16);
    case ElementType::kMac:
      return Bytes(field.bytes,
                   field.bytes.size() == 6 ? FieldValue::Kind::kMac : FieldValue::Kind::kBytes);
    case ElementType::kString:
      return Bytes(field.bytes, FieldValue::Kind::kString);
    case ElementType::kBytes:
      return Bytes(field.bytes, FieldValue::Kind::kBytes);
    default:
      // The date-time types end up here; a type added without a case of its own would be read as a
      // time too.
      return Time(field.bytes, type);
  }
}

}  // namespace netflow
