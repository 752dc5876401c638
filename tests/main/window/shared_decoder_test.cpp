#include "main/window/shared_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"

namespace {

using test_support::Be;
using test_support::FlowDatagram;

constexpr std::int64_t kReceivedNs = 1'718'360'130'000'000'000;
constexpr std::int64_t kMinuteNs = std::int64_t{60} * 1'000'000'000;

// The window reads the templates while exports have stopped: data held for a template that
// never came is dropped at its age limit then too, not shown as waiting for ever.
TEST(SharedDecoder, TemplatesReadLaterAreOfThatTimeWhenNoDatagramCame) {
  SharedDecoder decoder;
  test_support::RecordCollector records;
  decoder.Decode({.address = netflow::IpAddress::V4({192, 0, 2, 7}), .port = 2055},
                 FlowDatagram::V9().Data(256, Be(0x0a000001, 4)).Build(), kReceivedNs, records);
  const auto waiting_at = [&](std::int64_t now_ns) {
    const auto views = decoder.TryTemplateViews(now_ns);
    EXPECT_TRUE(views.has_value());
    return views && views->size() == 1 ? views->front().waiting.size() : 0u;
  };
  EXPECT_EQ(waiting_at(kReceivedNs + kMinuteNs), 1u);
  EXPECT_EQ(waiting_at(kReceivedNs + 11 * kMinuteNs), 0u);
}

}  // namespace
