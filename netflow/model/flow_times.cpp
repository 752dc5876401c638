#include "netflow/model/flow_times.h"

namespace netflow {
namespace {

constexpr std::int64_t kCounterPeriod = std::int64_t{1} << 32;  // W: the uptime counter wraps here
constexpr std::int64_t kWrapThreshold = std::int64_t{1} << 28;  // H: about 74.6 hours

}  // namespace

FlowOffsets ComputeFlowOffsets(std::uint32_t sys_uptime, std::uint32_t first, std::uint32_t last) {
  std::int64_t u = sys_uptime;
  std::int64_t f = first;
  std::int64_t l = last;
  // Each step works on what the steps before it left; the order matters.
  if (l - u > kWrapThreshold) {  // the counter wrapped between the flow's end and the export
    u += kCounterPeriod;
  }
  if (f - l > kWrapThreshold) {  // the counter wrapped within the flow
    l += kCounterPeriod;
  }
  if (u - f > kWrapThreshold && u - l > kWrapThreshold) {  // taken as counted after a wrap
    f += kCounterPeriod;
    l += kCounterPeriod;
  }
  if (l > u) {  // a flow never ends after its export: end it there, start it the overshoot before
    f = u - (l - u);
    l = u;
  }
  return FlowOffsets{.start_ms = u - f, .end_ms = u - l};
}

}  // namespace netflow
