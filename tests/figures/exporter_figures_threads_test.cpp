/*
 * One thread feeds 5,000 NetFlow v5 datagrams into a shared ExporterFigures while the test thread
 * keeps taking snapshots and checks that the counters inside each one agree with one another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "figures/exporter_figures.h"
#include "tests/figures/figures_feed.h"
#include "tools/netflow_v5_writer.h"

namespace {

using figures_test::kSecond;

// The listener thread feeds an in-order stream while another thread reads snapshots: every
// snapshot is a consistent state, never a half-applied datagram.
TEST(ExporterFiguresThreads, SnapshotsWhileFeedingAreConsistent) {
  constexpr int kDatagrams = 5'000;
  constexpr std::int64_t kStart = 1'700'000'000 * kSecond;
  figures::ExporterFigures figures;
  std::atomic<bool> done = false;

  std::thread listener([&] {
    const auto sender = figures_test::Sender("127.0.0.1", 40000);
    for (int i = 0; i < kDatagrams; ++i) {
      // Sequence numbers advance by the 30 records each datagram carries (0, 30, 60), so no gap
      // arises and lost must stay 0.
      const auto datagram = nf5::EncodeDatagram(
          {.flow_sequence = static_cast<std::uint32_t>(30 * i)}, std::vector<nf5::FlowRecord>(30));
      figures_test::Feed(figures, sender, datagram, kStart + i * 1000);
    }
    done = true;
  });

  std::uint64_t previous = 0;
  int snapshots = 0;
  // At least one snapshot is taken even if the listener finishes first.
  while (!done || snapshots == 0) {
    const auto snapshot = figures.Snapshot(kStart + kDatagrams * 1000);
    ++snapshots;
    if (snapshot.exporters.empty()) {
      continue;
    }
    const auto& row = snapshot.exporters[0];
    const auto& v5 = row.Version(netflow::ExportVersion::kV5);
    ASSERT_GE(row.datagrams, previous);
    ASSERT_EQ(v5.datagrams, row.datagrams);
    ASSERT_EQ(v5.records, 30 * row.datagrams);
    ASSERT_EQ(v5.lost, 0u);
    // 24 header bytes plus 30 records of 48 bytes make 1464 bytes a datagram.
    ASSERT_EQ(row.bytes, row.datagrams * (24 + 30 * 48));
    previous = row.datagrams;
  }
  listener.join();
  // Only after the join are all 5,000 certain to be counted.
  EXPECT_EQ(figures.Snapshot(kStart).exporters.at(0).datagrams, std::uint64_t{kDatagrams});
}

}  // namespace
