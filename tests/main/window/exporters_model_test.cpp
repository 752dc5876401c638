/*
 * Feeds encoded datagrams at chosen times into ExporterFigures, hands a snapshot with the socket's
 * counters to ExportersModel and reads the result back as cells and as CSV. No window, socket or
 * real waiting is involved, since the times are passed in as numbers. Rows for exporters come
 * first and the socket's own row last, whatever the sorting. The last test checks the wording of
 * elapsed times by itself.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <cstdint>
#include <string>
#include <vector>

#include "figures/exporter_figures.h"
#include "main/exporters/exporters_model.h"
#include "tests/figures/figures_feed.h"
#include "tests/support/endpoint.h"
#include "tests/support/export_datagrams.h"
#include "timetext/date_time_format.h"
#include "timetext/local_clock.h"
#include "tools/netflow_v5_writer.h"

namespace {

// Times are in nanoseconds; kStart is a fixed moment, counted from the epoch.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kStart = 1'700'000'000 * kSecond;

netflow::ExporterAddress Exporter(const char* dotted) {
  return test_support::Endpoint(dotted);
}

TEST(ExportersModelTest, RowsFromASnapshotWithUnknownFiguresAsDashAndCsvQuoting) {
  figures::ExporterFigures figures;
  // Two records here and three in the v9 datagram make the 5 records expected of the first
  // exporter. In the sampling field 0x4064 the top two bits give mode 1 and the lower 14 bits give
  // 0x64, which is 100: hence "1:100 det".
  const std::vector<nf5::FlowRecord> flows(2);
  // v5 sampled 1:100 deterministic, then v9 from the same sender: versions "5,9".
  figures_test::Feed(figures, Exporter("192.0.2.7"),
                     nf5::EncodeDatagram({.SysUptime = 5000, .sampling_interval = 0x4064}, flows),
                     kStart);
  figures_test::Feed(figures, Exporter("192.0.2.7"), test_support::EncodeV9({.count = 3}),
                     kStart + kSecond);
  // Four bytes that announce version 7: they count as a datagram and as malformed but bring no
  // records.
  figures_test::Feed(figures, Exporter("198.51.100.1"), std::vector<std::uint8_t>{0, 7, 0, 0},
                     kStart);
  ExportersModel model;
  // Taken 4 s after the start, while the first exporter was last heard 1 s after it: hence "3 s
  // ago".
  model.SetFigures(figures.Snapshot(kStart + 4 * kSecond),
                   {.datagrams = 3, .kernel_drops = 12, .too_long = 1, .receive_errors = 2});

  // Two exporters and the socket's row. The CSV adds a heading line and ends in a newline, so
  // splitting it gives 1 + 3 + 1 = 5 pieces.
  ASSERT_EQ(model.rowCount(), 3);
  const QString csv = model.Csv({0, 1, 2});
  const QStringList lines = csv.split(u'\n');
  ASSERT_EQ(lines.size(), 5) << csv.toStdString();
  EXPECT_TRUE(lines[1].startsWith("192.0.2.7,2,5,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(",3 s ago,\"5,9\",0,0,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(",1:100 det,0,,,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("198.51.100.1,1,0,")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].endsWith(",-,-,-,1,,,"))
      << "no clock, delay or sampling; one malformed: " << lines[2].toStdString();
  EXPECT_TRUE(lines[0].endsWith(",Malformed,Kernel drops,Too long,Receive errors"))
      << lines[0].toStdString();
  EXPECT_EQ(lines[3].toStdString(), "this socket,3,,,,,,,,,,,,,12,1,2")
      << "the socket's losses in cells of their own, none under an exporter's figures";

  // Sorted by clock offset, the exporter without one comes first, and last in reverse.
  model.sort(ExportersModel::kClockOffset, Qt::AscendingOrder);
  EXPECT_EQ(model.index(0, 0).data().toString(), "198.51.100.1");
  model.sort(ExportersModel::kClockOffset, Qt::DescendingOrder);
  // Row 1 and not 2, because the socket's row takes no part in the sorting and stays at the end.
  EXPECT_EQ(model.index(1, 0).data().toString(), "198.51.100.1");
  EXPECT_EQ(model.index(2, 0).data().toString(), "this socket");
}

TEST(ExportersModelTest, CountsGroupedByTheLocaleTimesAsTheLogAndATipOverEveryHeading) {
  // Keeps the present default, which is shared by the whole process. It is put back before the
  // cells are read, so the model must have picked up the German grouping by the time SetFigures
  // returned.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // groups with "."
  ExportersModel model;
  model.SetFigures({}, {.datagrams = 1234567, .kernel_drops = 12000});
  QLocale::setDefault(before);
  EXPECT_EQ(model.index(0, ExportersModel::kDatagrams).data().toString(), "1.234.567");
  EXPECT_EQ(model.index(0, ExportersModel::kKernelDrops).data().toString(), "12.000");
  EXPECT_EQ(model.Csv({0}).split(u'\n')[1].toStdString(),
            "this socket,1234567,,,,,,,,,,,,,12000,0,0")
      << "the copy keeps plain digits";

  figures::ExporterFigures figures;
  figures_test::Feed(figures, Exporter("192.0.2.7"), test_support::EncodeV9({.count = 1}), kStart);
  model.SetFigures(figures.Snapshot(kStart), {});
  // The expected text is made with the log's own formatter; dividing by 1'000'000 turns
  // nanoseconds into the milliseconds the clock takes.
  netflow::LocalClock clock;
  const std::string logged =
      netflow::DateTimeFormat::FromCurrentLocale().Format(clock.ToLocal(kStart / 1'000'000));
  EXPECT_EQ(model.index(0, ExportersModel::kFirstSeen).data().toString().toStdString(), logged);

  for (int column = 0; column < ExportersModel::kColumnCount; ++column) {
    EXPECT_FALSE(model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty())
        << model.headerData(column, Qt::Horizontal).toString().toStdString();
  }
}

TEST(ExportersModelTest, AgoTextPicksTheLargestWholeUnit) {
  // Units change exactly at the full amount: 59 s is still seconds, 60 s is 1 min, 7200 s is 2 h.
  // Less than a second, or a negative time from a clock that was set back, reads "now".
  const struct {
    std::int64_t elapsed_ns;
    const char* text;
  } cases[] = {{-kSecond, "now"},
               {kSecond / 2, "now"},
               {3 * kSecond, "3 s ago"},
               {59 * kSecond, "59 s ago"},
               {60 * kSecond, "1 min ago"},
               {7200 * kSecond, "2 h ago"},
               {3 * 86400 * kSecond, "3 d ago"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AgoText(c.elapsed_ns).toStdString(), c.text) << c.elapsed_ns;
  }
}

}  // namespace
