#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace netflow {

// How an Information Element's bytes are read (the IANA IPFIX registry's data types, folded
// to what output needs).
enum class ElementType {
  kUnsigned,
  kFloat,
  kIPv4,
  kIPv6,
  kMac,
  kString,
  kBytes,
  kSeconds,       // dateTimeSeconds: seconds since 1970
  kMilliseconds,  // dateTimeMilliseconds: milliseconds since 1970
  kMicroseconds,  // dateTimeMicroseconds: NTP timestamp
  kNanoseconds,   // dateTimeNanoseconds: NTP timestamp
};

struct ElementInfo {
  std::uint16_t id = 0;
  std::string_view name;
  ElementType type = ElementType::kUnsigned;
};

// The IANA element of that number (enterprise 0), or nullptr when the table does not name it.
const ElementInfo* FindIanaElement(std::uint16_t id);

// IANA name, or "e<id>" / "e<enterprise>.<id>" for elements the table does not name.
std::string ElementName(std::uint32_t enterprise, std::uint16_t id, const ElementInfo* info);

// Element numbers the decoder itself reads.
namespace ie {
inline constexpr std::uint16_t kOctetDeltaCount = 1;
inline constexpr std::uint16_t kPacketDeltaCount = 2;
inline constexpr std::uint16_t kProtocolIdentifier = 4;
inline constexpr std::uint16_t kIpClassOfService = 5;
inline constexpr std::uint16_t kTcpControlBits = 6;
inline constexpr std::uint16_t kSourceTransportPort = 7;
inline constexpr std::uint16_t kSourceIPv4Address = 8;
inline constexpr std::uint16_t kSourceIPv4PrefixLength = 9;
inline constexpr std::uint16_t kIngressInterface = 10;
inline constexpr std::uint16_t kDestinationTransportPort = 11;
inline constexpr std::uint16_t kDestinationIPv4Address = 12;
inline constexpr std::uint16_t kDestinationIPv4PrefixLength = 13;
inline constexpr std::uint16_t kEgressInterface = 14;
inline constexpr std::uint16_t kIpNextHopIPv4Address = 15;
inline constexpr std::uint16_t kBgpSourceAsNumber = 16;
inline constexpr std::uint16_t kBgpDestinationAsNumber = 17;
inline constexpr std::uint16_t kFlowEndSysUpTime = 21;
inline constexpr std::uint16_t kFlowStartSysUpTime = 22;
inline constexpr std::uint16_t kSourceIPv6Address = 27;
inline constexpr std::uint16_t kDestinationIPv6Address = 28;
inline constexpr std::uint16_t kSamplingInterval = 34;
inline constexpr std::uint16_t kSamplingAlgorithm = 35;
inline constexpr std::uint16_t kSamplerId = 48;
inline constexpr std::uint16_t kSamplerMode = 49;
inline constexpr std::uint16_t kSamplerRandomInterval = 50;
inline constexpr std::uint16_t kOctetTotalCount = 85;
inline constexpr std::uint16_t kPacketTotalCount = 86;
inline constexpr std::uint16_t kFlowStartSeconds = 150;
inline constexpr std::uint16_t kFlowEndSeconds = 151;
inline constexpr std::uint16_t kFlowStartMilliseconds = 152;
inline constexpr std::uint16_t kFlowEndMilliseconds = 153;
inline constexpr std::uint16_t kFlowStartMicroseconds = 154;
inline constexpr std::uint16_t kFlowEndMicroseconds = 155;
inline constexpr std::uint16_t kFlowStartNanoseconds = 156;
inline constexpr std::uint16_t kFlowEndNanoseconds = 157;
inline constexpr std::uint16_t kSystemInitTimeMilliseconds = 160;
inline constexpr std::uint16_t kSelectorId = 302;
inline constexpr std::uint16_t kSamplingPacketInterval = 305;
inline constexpr std::uint16_t kSamplingPacketSpace = 306;
}  // namespace ie

}  // namespace netflow
