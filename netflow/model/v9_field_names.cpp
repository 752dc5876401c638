/*
 * Maps NetFlow v9 type numbers to their v9 names through two separate constant tables, one for
 * fields and one for option scopes. Field types are sparse, running from 1 to 40005, so they are
 * found by binary search in an array whose order is checked at compile time. Scope types are few
 * and dense, so the number itself is the index. The same number means different things in the two
 * tables (1 is IN_BYTES as a field, System as a scope), so the caller must know which kind it
 * holds.
 */
#include "netflow/model/v9_field_names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace netflow {
namespace {

// One row of the field table; the name views a string literal, so copying a row or its name copies
// no text.
struct V9Name {
  std::uint16_t type = 0;
  std::string_view name;
};

// Sorted by type. RFC 3954 section 8, Cisco's v9 field list beyond it, and the NSEL fields of
// Cisco's firewalls.
constexpr V9Name kV9Names[] = {
    {1, "IN_BYTES"},
    {2, "IN_PKTS"},
    {3, "FLOWS"},
    {4, "PROTOCOL"},
    {5, "SRC_TOS"},
    {6, "TCP_FLAGS"},
    {7, "L4_SRC_PORT"},
    {8, "IPV4_SRC_ADDR"},
    {9, "SRC_MASK"},
    {10, "INPUT_SNMP"},
    {11, "L4_DST_PORT"},
    {12, "IPV4_DST_ADDR"},
    {13, "DST_MASK"},
    {14, "OUTPUT_SNMP"},
    {15, "IPV4_NEXT_HOP"},
    {16, "SRC_AS"},
    {17, "DST_AS"},
    {18, "BGP_IPV4_NEXT_HOP"},
    {19, "MUL_DST_PKTS"},
    {20, "MUL_DST_BYTES"},
    {21, "LAST_SWITCHED"},
    {22, "FIRST_SWITCHED"},
    {23, "OUT_BYTES"},
    {24, "OUT_PKTS"},
    {25, "MIN_PKT_LNGTH"},
    {26, "MAX_PKT_LNGTH"},
    {27, "IPV6_SRC_ADDR"},
    {28, "IPV6_DST_ADDR"},
    {29, "IPV6_SRC_MASK"},
    {30, "IPV6_DST_MASK"},
    {31, "IPV6_FLOW_LABEL"},
    {32, "ICMP_TYPE"},
    {33, "MUL_IGMP_TYPE"},
    {34, "SAMPLING_INTERVAL"},
    {35, "SAMPLING_ALGORITHM"},
    {36, "FLOW_ACTIVE_TIMEOUT"},
    {37, "FLOW_INACTIVE_TIMEOUT"},
    {38, "ENGINE_TYPE"},
    {39, "ENGINE_ID"},
    {40, "TOTAL_BYTES_EXP"},
    {41, "TOTAL_PKTS_EXP"},
    {42, "TOTAL_FLOWS_EXP"},
    {44, "IPV4_SRC_PREFIX"},
    {45, "IPV4_DST_PREFIX"},
    {46, "MPLS_TOP_LABEL_TYPE"},
    {47, "MPLS_TOP_LABEL_IP_ADDR"},
    {48, "FLOW_SAMPLER_ID"},
    {49, "FLOW_SAMPLER_MODE"},
    {50, "FLOW_SAMPLER_RANDOM_INTERVAL"},
    {52, "MIN_TTL"},
    {53, "MAX_TTL"},
    {54, "IPV4_IDENT"},
    {55, "DST_TOS"},
    {56, "IN_SRC_MAC"},
    {57, "OUT_DST_MAC"},
    {58, "SRC_VLAN"},
    {59, "DST_VLAN"},
    {60, "IP_PROTOCOL_VERSION"},
    {61, "DIRECTION"},
    {62, "IPV6_NEXT_HOP"},
    {63, "BGP_IPV6_NEXT_HOP"},
    {64, "IPV6_OPTION_HEADERS"},
    {70, "MPLS_LABEL_1"},
    {71, "MPLS_LABEL_2"},
    {72, "MPLS_LABEL_3"},
    {73, "MPLS_LABEL_4"},
    {74, "MPLS_LABEL_5"},
    {75, "MPLS_LABEL_6"},
    {76, "MPLS_LABEL_7"},
    {77, "MPLS_LABEL_8"},
    {78, "MPLS_LABEL_9"},
    {79, "MPLS_LABEL_10"},
    {80, "IN_DST_MAC"},
    {81, "OUT_SRC_MAC"},
    {82, "IF_NAME"},
    {83, "IF_DESC"},
    {84, "SAMPLER_NAME"},
    {85, "IN_PERMANENT_BYTES"},
    {86, "IN_PERMANENT_PKTS"},
    {88, "FRAGMENT_OFFSET"},
    {89, "FORWARDING_STATUS"},
    {90, "MPLS_PAL_RD"},
    {91, "MPLS_PREFIX_LEN"},
    {92, "SRC_TRAFFIC_INDEX"},
    {93, "DST_TRAFFIC_INDEX"},
    {94, "APPLICATION_DESCRIPTION"},
    {95, "APPLICATION_TAG"},
    {96, "APPLICATION_NAME"},
    {148, "NF_F_CONN_ID"},
    {176, "NF_F_ICMP_TYPE"},
    {177, "NF_F_ICMP_CODE"},
    {178, "NF_F_ICMP_TYPE_IPV6"},
    {179, "NF_F_ICMP_CODE_IPV6"},
    {225, "NF_F_XLATE_SRC_ADDR_IPV4"},
    {226, "NF_F_XLATE_DST_ADDR_IPV4"},
    {227, "NF_F_XLATE_SRC_PORT"},
    {228, "NF_F_XLATE_DST_PORT"},
    {231, "NF_F_FWD_FLOW_DELTA_BYTES"},
    {232, "NF_F_REV_FLOW_DELTA_BYTES"},
    {233, "NF_F_FW_EVENT"},
    {323, "NF_F_EVENT_TIME_MSEC"},
    {33000, "NF_F_INGRESS_ACL_ID"},
    {33001, "NF_F_EGRESS_ACL_ID"},
    {33002, "NF_F_FW_EXT_EVENT"},
    {40000, "NF_F_USERNAME"},
    {40005, "NF_F_FW_EVENT_84"},
};

// Strict like its counterpart for the IANA elements: a repeated type fails as well as one out of
// order.
constexpr bool SortedByType() {
  for (std::size_t i = 1; i < std::size(kV9Names); ++i) {
    if (kV9Names[i - 1].type >= kV9Names[i].type) {
      return false;
    }
  }
  return true;
}
// The search in V9FieldName relies on this order; a misplaced row stops the build instead of
// making some names unfindable.
static_assert(SortedByType());

// Position is the scope type, so the order must not change: index 1 is System, index 5 is
// Template. A further name needs the array size raised with it.
constexpr std::array<std::string_view, 6> kScopeNames = {"",          "System", "Interface",
                                                         "Line Card", "Cache",  "Template"};

}  // namespace

// The view returned points at static text and stays valid for the whole run. For an unknown type
// its data() is null, so callers should test empty() before using the pointer.
std::string_view V9FieldName(std::uint16_t type) {
  const auto* end = std::end(kV9Names);
  const auto* found = std::lower_bound(
      std::begin(kV9Names), end, type,
      [](const V9Name& entry, std::uint16_t wanted) { return entry.type < wanted; });
  // Type 51 has no row: the search stops at 52, the types differ and the result is empty. Types
  // above 40005 reach end, which must be ruled out before found is read.
  return found != end && found->type == type ? found->name : std::string_view();
}

std::string_view V9ScopeName(std::uint16_t type) {
  // The bound check comes before the indexing because the type may be any 16-bit number: 5 gives
  // Template, 6 gives an empty view.
  return type < kScopeNames.size() ? kScopeNames[type] : std::string_view();
}

}  // namespace netflow
