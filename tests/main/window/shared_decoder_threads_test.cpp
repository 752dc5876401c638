// The Exporters window reads the templates of the decoder whose one decode makes the listener's
// lines: it never waits for the listener, however long a datagram's lines take.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "main/window/shared_decoder.h"
#include "tests/support/endpoint.h"
#include "tests/support/wait_until.h"
#include "tools/netflow_v5_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kReceivedNs = 1'718'360'130'000'000'000;

// Makes a datagram's line as slowly as the test wants: holds the decode until released.
class HeldLines final : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord&) override {}
  bool OnV5Record(const netflow::V5Record&) override {
    entered = true;
    while (!released) {
      std::this_thread::yield();
    }
    return true;
  }
  std::atomic<bool> entered = false;
  std::atomic<bool> released = false;
};

TEST(SharedDecoderThreads, TemplatesAreNeverWaitedForWhileTheListenerMakesLines) {
  SharedDecoder decoder;
  HeldLines lines;
  const std::vector<std::uint8_t> datagram =
      nf5::EncodeDatagram({.SysUptime = 10'000}, std::vector<nf5::FlowRecord>(1));
  std::thread listener(
      [&] { decoder.Decode(test_support::Endpoint("192.0.2.7"), datagram, kReceivedNs, lines); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return lines.entered.load(); }, 10s))
      << "the listener never made its line";

  std::atomic<bool> answered = false;
  std::optional<std::vector<netflow::TemplateStreamView>> views;
  std::thread reader([&] {
    views = decoder.TryTemplateViews(kReceivedNs);
    answered = true;
  });
  const bool without_waiting = test_support::WaitUntil([&] { return answered.load(); }, 10s);
  lines.released = true;  // lets everything end whatever the outcome
  listener.join();
  reader.join();
  EXPECT_TRUE(without_waiting) << "the reader waited for the listener's lines";
  EXPECT_FALSE(views.has_value()) << "the listener held the decoder meanwhile";
  EXPECT_TRUE(decoder.TryTemplateViews(kReceivedNs).has_value()) << "and let go of it after";
}

}  // namespace
