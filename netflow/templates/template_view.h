#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netflow/model/flow_template.h"

// Plain values that show what the decoder keeps of each exporter stream's templates: a copy,
// readable on any thread. Times are receive times, nanoseconds since 1970 UTC.
namespace netflow {

enum class TemplateKind { kData, kOptions };

// Whether the template is still in force, and if not, why it went.
enum class TemplateState {
  kActive,
  kWithdrawn,  // by the exporter (IPFIX)
  kExpired,    // not defined again within the age limit
  kEvicted,    // pushed out by the template limits
  kRefused,    // more fields than a template may have: never stored
};

// One field as the template defines it.
struct TemplateField {
  std::uint16_t id = 0;
  std::uint32_t enterprise = 0;  // 0: IANA (and every v9 field)
  std::uint16_t length = 0;      // 65535: IPFIX variable length
  bool scope = false;            // an options template's scope field
  // IANA IPFIX name; v9 scope fields by their scope ("System", "Interface", ...); otherwise
  // "e<id>" or "e<enterprise>.<id>".
  std::string name;
  std::string v9_name;  // as RFC 3954 and the vendors name the v9 type; empty if none
  bool known = false;   // named by a registry, not made up from its numbers

  friend bool operator==(const TemplateField&, const TemplateField&) = default;
};

// Where the sampling rate of a stream's flows comes from.
enum class SamplingOrigin {
  kNowhere,        // no rate seen: the flows are taken as unsampled
  kV5Header,       // the v5 header's sampling interval
  kOptionsRecord,  // an options data record
  kSflowSample,    // the sFlow flow samples' sampling rate
  kTemplateField,  // a field of the data template itself, record by record
};

struct SamplingSource {
  SamplingOrigin origin = SamplingOrigin::kNowhere;
  std::optional<std::uint64_t> interval;  // 1 packet in N, as last reported
  // kOptionsRecord and kTemplateField: the element that gave the rate (samplingInterval,
  // samplerRandomInterval, samplingPacketInterval).
  std::uint16_t field = 0;
  std::optional<std::uint64_t> sampler_id;  // samplerId or selectorId of that options record
  std::uint16_t options_template = 0;       // kOptionsRecord: the template of that record
  std::int64_t reported_ns = 0;             // when last reported
};

// Why a data template's flows have no size: the size column stays empty and says so.
enum class SizeGap {
  kNone,             // octet and packet counters are there
  kNoByteCounter,    // packets only
  kNoPacketCounter,  // bytes only
  kNoCounters,       // neither
  kFirewallEvents,   // NSEL: firewall events, counted per direction if at all
  kNatEvents,        // NAT events: address translations, no traffic counters
  kOptionsTemplate,  // not flows at all
};

struct TemplateView {
  std::uint16_t id = 0;
  TemplateKind kind = TemplateKind::kData;
  TemplateState state = TemplateState::kActive;
  std::vector<TemplateField> fields;  // the definition in force; empty once it is gone
  std::size_t defined_fields = 0;     // of the latest definition, also when refused or gone
  std::size_t record_length = 0;      // of the definition in force; variable fields count 1
  std::int64_t first_seen_ns = 0;     // 0: not known (its history made room for others)
  std::int64_t last_refreshed_ns = 0;
  std::optional<std::int64_t> refresh_interval_ns;  // between its two latest definitions
  std::uint64_t definitions = 0;                    // times received, refreshes included
  std::uint64_t records = 0;                        // data records decoded with it
  std::uint64_t redefinitions = 0;                  // defined again with other fields
  std::vector<std::int64_t> redefined_ns;           // the latest ones, oldest first, bounded
  std::uint64_t withdrawals = 0;
  std::int64_t gone_ns = 0;  // withdrawn, expired, evicted or refused: when
  SizeGap size_gap = SizeGap::kNone;
  SamplingSource sampling;  // the template's own field, or the stream's source
};

// Data sets of one template id held until the template arrives.
struct WaitingView {
  std::uint16_t template_id = 0;
  std::size_t sets = 0;
  std::size_t bytes = 0;
  std::int64_t oldest_ns = 0;  // receive time of the oldest set still held
};

struct TemplateStreamView {
  TemplateStream stream;
  std::vector<TemplateView> templates;  // by id
  std::vector<WaitingView> waiting;     // by template id
  SamplingSource sampling;              // the stream's latest reported rate
};

}  // namespace netflow
