/*
 * Turns element numbers into table entries and table entries into output names. A constant array,
 * ordered by number, holds each known element's name and the type its bytes are read as; a
 * compile-time check guards that order because the lookup is a binary search. A lookup yields a
 * pointer into the array or nullptr, and the naming function takes that same pointer, so a caller
 * looks an element up once and keeps the result beside the field. Elements that were not found
 * still get a name, built from their numbers. The array never changes, so lookups need no set-up,
 * lock or call order.
 */
#include "netflow/model/information_elements.h"

#include <algorithm>
#include <array>

#include "text/decimal_text.h"

namespace netflow {
namespace {

using T = ElementType;

// The usual elements of the IANA IPFIX registry, sorted by number. NetFlow v9 field types below
// 128 are the same numbers.
constexpr ElementInfo kIanaElements[] = {
    {1, "octetDeltaCount", T::kUnsigned},
    {2, "packetDeltaCount", T::kUnsigned},
    {3, "deltaFlowCount", T::kUnsigned},
    {4, "protocolIdentifier", T::kUnsigned},
    {5, "ipClassOfService", T::kUnsigned},
    {6, "tcpControlBits", T::kUnsigned},
    {7, "sourceTransportPort", T::kUnsigned},
    {8, "sourceIPv4Address", T::kIPv4},
    {9, "sourceIPv4PrefixLength", T::kUnsigned},
    {10, "ingressInterface", T::kUnsigned},
    {11, "destinationTransportPort", T::kUnsigned},
    {12, "destinationIPv4Address", T::kIPv4},
    {13, "destinationIPv4PrefixLength", T::kUnsigned},
    {14, "egressInterface", T::kUnsigned},
    {15, "ipNextHopIPv4Address", T::kIPv4},
    {16, "bgpSourceAsNumber", T::kUnsigned},
    {17, "bgpDestinationAsNumber", T::kUnsigned},
    {18, "bgpNextHopIPv4Address", T::kIPv4},
    {19, "postMCastPacketDeltaCount", T::kUnsigned},
    {20, "postMCastOctetDeltaCount", T::kUnsigned},
    {21, "flowEndSysUpTime", T::kUnsigned},
    {22, "flowStartSysUpTime", T::kUnsigned},
    {23, "postOctetDeltaCount", T::kUnsigned},
    {24, "postPacketDeltaCount", T::kUnsigned},
    {25, "minimumIpTotalLength", T::kUnsigned},
    {26, "maximumIpTotalLength", T::kUnsigned},
    {27, "sourceIPv6Address", T::kIPv6},
    {28, "destinationIPv6Address", T::kIPv6},
    {29, "sourceIPv6PrefixLength", T::kUnsigned},
    {30, "destinationIPv6PrefixLength", T::kUnsigned},
    {31, "flowLabelIPv6", T::kUnsigned},
    {32, "icmpTypeCodeIPv4", T::kUnsigned},
    {33, "igmpType", T::kUnsigned},
    {34, "samplingInterval", T::kUnsigned},
    {35, "samplingAlgorithm", T::kUnsigned},
    {36, "flowActiveTimeout", T::kUnsigned},
    {37, "flowIdleTimeout", T::kUnsigned},
    {38, "engineType", T::kUnsigned},
    {39, "engineId", T::kUnsigned},
    {40, "exportedOctetTotalCount", T::kUnsigned},
    {41, "exportedMessageTotalCount", T::kUnsigned},
    {42, "exportedFlowRecordTotalCount", T::kUnsigned},
    {44, "sourceIPv4Prefix", T::kIPv4},
    {45, "destinationIPv4Prefix", T::kIPv4},
    {46, "mplsTopLabelType", T::kUnsigned},
    {47, "mplsTopLabelIPv4Address", T::kIPv4},
    {48, "samplerId", T::kUnsigned},
    {49, "samplerMode", T::kUnsigned},
    {50, "samplerRandomInterval", T::kUnsigned},
    {51, "classId", T::kUnsigned},
    {52, "minimumTTL", T::kUnsigned},
    {53, "maximumTTL", T::kUnsigned},
    {54, "fragmentIdentification", T::kUnsigned},
    {55, "postIpClassOfService", T::kUnsigned},
    {56, "sourceMacAddress", T::kMac},
    {57, "postDestinationMacAddress", T::kMac},
    {58, "vlanId", T::kUnsigned},
    {59, "postVlanId", T::kUnsigned},
    {60, "ipVersion", T::kUnsigned},
    {61, "flowDirection", T::kUnsigned},
    {62, "ipNextHopIPv6Address", T::kIPv6},
    {63, "bgpNextHopIPv6Address", T::kIPv6},
    {64, "ipv6ExtensionHeaders", T::kUnsigned},
    {70, "mplsTopLabelStackSection", T::kBytes},
    {71, "mplsLabelStackSection2", T::kBytes},
    {72, "mplsLabelStackSection3", T::kBytes},
    {80, "destinationMacAddress", T::kMac},
    {81, "postSourceMacAddress", T::kMac},
    {82, "interfaceName", T::kString},
    {83, "interfaceDescription", T::kString},
    {84, "samplerName", T::kString},
    {85, "octetTotalCount", T::kUnsigned},
    {86, "packetTotalCount", T::kUnsigned},
    {87, "flagsAndSamplerId", T::kUnsigned},
    {88, "fragmentOffset", T::kUnsigned},
    {89, "forwardingStatus", T::kUnsigned},
    {90, "mplsVpnRouteDistinguisher", T::kBytes},
    {91, "mplsTopLabelPrefixLength", T::kUnsigned},
    {94, "applicationDescription", T::kString},
    {95, "applicationId", T::kBytes},
    {96, "applicationName", T::kString},
    {98, "postIpDiffServCodePoint", T::kUnsigned},
    {99, "multicastReplicationFactor", T::kUnsigned},
    {100, "className", T::kString},
    {101, "classificationEngineId", T::kUnsigned},
    {128, "bgpNextAdjacentAsNumber", T::kUnsigned},
    {129, "bgpPrevAdjacentAsNumber", T::kUnsigned},
    {130, "exporterIPv4Address", T::kIPv4},
    {131, "exporterIPv6Address", T::kIPv6},
    {132, "droppedOctetDeltaCount", T::kUnsigned},
    {133, "droppedPacketDeltaCount", T::kUnsigned},
    {134, "droppedOctetTotalCount", T::kUnsigned},
    {135, "droppedPacketTotalCount", T::kUnsigned},
    {136, "flowEndReason", T::kUnsigned},
    {137, "commonPropertiesId", T::kUnsigned},
    {138, "observationPointId", T::kUnsigned},
    {139, "icmpTypeCodeIPv6", T::kUnsigned},
    {140, "mplsTopLabelIPv6Address", T::kIPv6},
    {141, "lineCardId", T::kUnsigned},
    {142, "portId", T::kUnsigned},
    {143, "meteringProcessId", T::kUnsigned},
    {144, "exportingProcessId", T::kUnsigned},
    {145, "templateId", T::kUnsigned},
    {146, "wlanChannelId", T::kUnsigned},
    {147, "wlanSSID", T::kString},
    {148, "flowId", T::kUnsigned},
    {149, "observationDomainId", T::kUnsigned},
    {150, "flowStartSeconds", T::kSeconds},
    {151, "flowEndSeconds", T::kSeconds},
    {152, "flowStartMilliseconds", T::kMilliseconds},
    {153, "flowEndMilliseconds", T::kMilliseconds},
    {154, "flowStartMicroseconds", T::kMicroseconds},
    {155, "flowEndMicroseconds", T::kMicroseconds},
    {156, "flowStartNanoseconds", T::kNanoseconds},
    {157, "flowEndNanoseconds", T::kNanoseconds},
    {158, "flowStartDeltaMicroseconds", T::kUnsigned},
    {159, "flowEndDeltaMicroseconds", T::kUnsigned},
    {160, "systemInitTimeMilliseconds", T::kMilliseconds},
    {161, "flowDurationMilliseconds", T::kUnsigned},
    {162, "flowDurationMicroseconds", T::kUnsigned},
    {163, "observedFlowTotalCount", T::kUnsigned},
    {164, "ignoredPacketTotalCount", T::kUnsigned},
    {165, "ignoredOctetTotalCount", T::kUnsigned},
    {166, "notSentFlowTotalCount", T::kUnsigned},
    {167, "notSentPacketTotalCount", T::kUnsigned},
    {168, "notSentOctetTotalCount", T::kUnsigned},
    {176, "icmpTypeIPv4", T::kUnsigned},
    {177, "icmpCodeIPv4", T::kUnsigned},
    {178, "icmpTypeIPv6", T::kUnsigned},
    {179, "icmpCodeIPv6", T::kUnsigned},
    {180, "udpSourcePort", T::kUnsigned},
    {181, "udpDestinationPort", T::kUnsigned},
    {182, "tcpSourcePort", T::kUnsigned},
    {183, "tcpDestinationPort", T::kUnsigned},
    {184, "tcpSequenceNumber", T::kUnsigned},
    {185, "tcpAcknowledgementNumber", T::kUnsigned},
    {186, "tcpWindowSize", T::kUnsigned},
    {189, "ipHeaderLength", T::kUnsigned},
    {190, "totalLengthIPv4", T::kUnsigned},
    {191, "payloadLengthIPv6", T::kUnsigned},
    {192, "ipTTL", T::kUnsigned},
    {193, "nextHeaderIPv6", T::kUnsigned},
    {195, "ipDiffServCodePoint", T::kUnsigned},
    {196, "ipPrecedence", T::kUnsigned},
    {197, "fragmentFlags", T::kUnsigned},
    {204, "ipPayloadLength", T::kUnsigned},
    {205, "udpMessageLength", T::kUnsigned},
    {206, "isMulticast", T::kUnsigned},
    {207, "ipv4IHL", T::kUnsigned},
    {210, "paddingOctets", T::kBytes},
    {211, "collectorIPv4Address", T::kIPv4},
    {212, "collectorIPv6Address", T::kIPv6},
    {213, "exportInterface", T::kUnsigned},
    {214, "exportProtocolVersion", T::kUnsigned},
    {215, "exportTransportProtocol", T::kUnsigned},
    {216, "collectorTransportPort", T::kUnsigned},
    {217, "exporterTransportPort", T::kUnsigned},
    {218, "tcpSynTotalCount", T::kUnsigned},
    {219, "tcpFinTotalCount", T::kUnsigned},
    {220, "tcpRstTotalCount", T::kUnsigned},
    {221, "tcpPshTotalCount", T::kUnsigned},
    {222, "tcpAckTotalCount", T::kUnsigned},
    {223, "tcpUrgTotalCount", T::kUnsigned},
    {224, "ipTotalLength", T::kUnsigned},
    {225, "postNATSourceIPv4Address", T::kIPv4},
    {226, "postNATDestinationIPv4Address", T::kIPv4},
    {227, "postNAPTSourceTransportPort", T::kUnsigned},
    {228, "postNAPTDestinationTransportPort", T::kUnsigned},
    {230, "natEvent", T::kUnsigned},
    {231, "initiatorOctets", T::kUnsigned},
    {232, "responderOctets", T::kUnsigned},
    {233, "firewallEvent", T::kUnsigned},
    {234, "ingressVRFID", T::kUnsigned},
    {235, "egressVRFID", T::kUnsigned},
    {236, "VRFname", T::kString},
    {238, "tcpWindowScale", T::kUnsigned},
    {239, "biflowDirection", T::kUnsigned},
    {243, "dot1qVlanId", T::kUnsigned},
    {244, "dot1qPriority", T::kUnsigned},
    {256, "ethernetType", T::kUnsigned},
    {281, "postNATSourceIPv6Address", T::kIPv6},
    {282, "postNATDestinationIPv6Address", T::kIPv6},
    {298, "initiatorPackets", T::kUnsigned},
    {299, "responderPackets", T::kUnsigned},
    {302, "selectorId", T::kUnsigned},
    {305, "samplingPacketInterval", T::kUnsigned},
    {306, "samplingPacketSpace", T::kUnsigned},
    {323, "observationTimeMilliseconds", T::kMilliseconds},
};

// Compares each entry with the one before it, at compile time only. The test is strict, so it
// rejects a repeated number as well as a misplaced one: 42, 44 passes, while 44, 44 or 44, 42
// fails. Gaps in the numbering are allowed.
constexpr bool SortedById() {
  // Starts at 1 because each step looks back at i - 1; from 0 the unsigned index would wrap around
  // and read outside the array.
  for (std::size_t i = 1; i < std::size(kIanaElements); ++i) {
    // Equality has to fail too: with two entries of one number, the search would always stop at
    // the first and the second could never be found.
    if (kIanaElements[i - 1].id >= kIanaElements[i].id) {
      return false;
    }
  }
  return true;
}
// Breaks the build when an entry is added out of place. Without it the mistake would show only at
// run time, as elements that are in the table but that the binary search steps past, so that they
// come out as unknown.
static_assert(SortedById());

}  // namespace

// Takes no enterprise number, so the caller must ask only for elements of enterprise 0; a vendor's
// element 8 would otherwise be given the entry for sourceIPv4Address. The pointer returned refers
// to static storage: it stays valid for the whole run, may be copied freely and must not be
// deleted.
const ElementInfo* FindIanaElement(std::uint16_t id) {
  const auto* end = std::end(kIanaElements);
  // Finds the first entry whose number is not below the wanted one, in about eight comparisons for
  // a table of this size. The lambda compares an entry with a bare number, in the argument order
  // lower_bound uses, so no dummy ElementInfo has to be built for the search.
  const auto* found = std::lower_bound(
      std::begin(kIanaElements), end, id,
      [](const ElementInfo& element, std::uint16_t wanted) { return element.id < wanted; });
  // A lower bound is not yet a match. Number 43 is not listed, so the search stops at 44 and the
  // id test turns that into nullptr; 65535 is above every entry, so the search gives end. The end
  // test must come first, since end may not be dereferenced.
  return found != end && found->id == id ? found : nullptr;
}

// Expects info to be the lookup result for this same element: nothing here checks it against id or
// enterprise. Returns an owned string in either case, so the result does not depend on the table
// or on a buffer of the caller's.
std::string ElementName(std::uint32_t enterprise, std::uint16_t id, const ElementInfo* info) {
  // A table entry settles the name by itself; the two numbers are then ignored, even a nonzero
  // enterprise.
  if (info != nullptr) {
    return std::string(info->name);
  }
  std::string name = "e";
  // Enterprise 0 is left out of the name, so unlisted element 43 becomes "e43", while element 43
  // of enterprise 100 becomes "e100.43". The dot keeps the two numbers apart: without it,
  // enterprise 1 with element 23 and enterprise 12 with element 3 would both read "e123".
  if (enterprise != 0) {
    AppendDecimal(name, enterprise);
    name += '.';
  }
  AppendDecimal(name, id);
  return name;
}

}  // namespace netflow
