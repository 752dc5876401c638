/*
 * Tests the Exporters window from its menu entry to the copied CSV. The capture tests send
 * datagrams over loopback from several 127.0.0.x addresses, then call Refresh and read the model
 * until the expected counts appear, since reception runs beside the test. The socket's own row
 * stays last, so rowCount() - 1 finds it in any order. The last two tests leave the capture out
 * and build the window over a local figures object, which they can fill with states that are hard
 * to bring about by traffic.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <utility>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loopback.h"
#include "main/exporters/exporters_model.h"
#include "main/exporters/exporters_window.h"
#include "tests/support/mixed_exporters.h"
#include "tools/netflow_v5_writer.h"
#include "window_fixture.h"

namespace {

using WindowExportersTest = WindowTest;

std::string Text(const QString& text) {
  return text.toStdString();
}

// A v5 export of `records` empty records with the given flow sequence and uptime.
std::vector<std::uint8_t> V5(std::uint32_t sequence, std::uint16_t records,
                             std::uint32_t uptime_ms) {
  // The records stay at their defaults; the number of them matters, because the sequence of the
  // next export should be higher by just that number.
  const std::vector<nf5::FlowRecord> flows(records);
  return nf5::EncodeDatagram({.SysUptime = uptime_ms, .flow_sequence = sequence}, flows);
}

TEST_F(WindowExportersTest, ViewMenuSitsBetweenFileAndHelpAndEachAccessKeyOpensItsMenu) {
  TForm1& form = ShowWindow();
  for (const auto& [key, menu] :
       {std::pair{Qt::Key_F, form.File1}, std::pair{Qt::Key_V, form.View1},
        std::pair{Qt::Key_H, form.Help1}}) {
    // The key press needs an active window, and the menu opened in the round before may have taken
    // that away.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, key, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == menu; }))
        << Text(menu->title());
    // An open popup takes the keyboard, so the next access key would go to it and not to the main
    // window.
    menu->close();
    ProcessEventsFor(50ms);
  }
}

TEST_F(WindowExportersTest, OpeningAgainRaisesTheOneWindow) {
  TForm1& form = ShowWindow();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  form.Exporters1->trigger();
  // Counted among the window's children, so a second one would be found even if it were hidden
  // behind the first.
  EXPECT_EQ(form.findChildren<ExportersWindow*>().size(), 1);
}

TEST_F(WindowExportersTest, OpensWideEnoughForEveryColumnAndCentredOnTheMainWindow) {
  TForm1& form = ShowWindow();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  QTableView* table = window->Table();
  int columns = 0;
  for (int column = 0; column < window->Model()->columnCount(); ++column) {
    columns += table->columnWidth(column);
  }
  const int screen_width = form.screen()->availableGeometry().width();
  // The 40 pixels are a margin on top of the columns; without it a screen that just fits them
  // would be expected to show them all. On a narrower screen the window must take the full width
  // instead.
  if (columns + 40 <= screen_width) {
    EXPECT_GE(table->viewport()->width(), columns) << "every column shows";
  } else {
    EXPECT_EQ(window->width(), screen_width) << "as wide as the screen allows";
  }
  // The sum of the horizontal and vertical distance between the two centres.
  const QPoint offset = window->frameGeometry().center() - form.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 10) << "centred, to within the frames' margins";
}

// v5, v9 and two IPFIX sessions of one domain, all from 127.0.0.4: one address row that opens to
// a row per stream, each whole: its records counted (IPFIX too), nothing lost or restarted, and
// v9 and IPFIX from this host's clock at offset 0, as ambrel listen --stats shows them.
TEST_F(WindowExportersTest, OneHostsStreamsOpenUnderItsAddressEachWhole) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  // The senders stay alive to the end because their source ports name the streams below; sender i
  // belongs to entry i of the expected record counts.
  std::vector<std::unique_ptr<LoopbackSender>> senders;
  for (std::size_t i = 0; i < test_support::kMixedSenders; ++i) {
    senders.push_back(std::make_unique<LoopbackSender>(4));
  }
  // The datagrams are stamped with the present time in whole seconds, rounded down, so the clock
  // offsets checked at the end should come out as 0s.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs =
      static_cast<std::uint32_t>(std::chrono::floor<std::chrono::seconds>(now).count());
  for (const auto& datagram : test_support::MixedExportDatagrams(secs, 0)) {
    senders[datagram.sender]->Send(port, datagram.bytes);
  }
  ExportersModel& model = *window->Model();
  // Refreshes in each round, so the wait does not depend on when the window would update by
  // itself. The address row sums its streams, and 12 is their total.
  ASSERT_TRUE(WaitUntil([&] {
    window->Refresh();
    const int row = RowWhere(model, ExportersModel::kExporter, "127.0.0.4");
    return row >= 0 && Cell(model, row, ExportersModel::kDatagrams) == "12";
  })) << "the datagrams did not reach the Exporters window";
  // Stops the capture first, so that the rows and figures read from here on hold still.
  form.Button1->click();
  window->Refresh();
  const int address_row = RowWhere(model, ExportersModel::kExporter, "127.0.0.4");
  EXPECT_EQ(Text(Cell(model, address_row, ExportersModel::kRecords)), "39");
  EXPECT_EQ(model.rowCount(), 2) << "an address row, closed, and the socket's";
  // Activating the address row (a double-click, or Enter) opens it.
  emit window->Table()->activated(model.index(address_row, 0));
  // The two rows from before, plus one for each sender's stream.
  ASSERT_EQ(model.rowCount(), 2 + static_cast<int>(test_support::kMixedSenders));
  for (std::size_t i = 0; i < test_support::kMixedSenders; ++i) {
    // The blank at the end keeps port 4000 from matching a row for port 40001.
    const std::string port_text = "port " + std::to_string(senders[i]->SourcePort()) + " ";
    int row = -1;
    // Looks through the four rows opened under the address. A row that does not match leaves the
    // earlier find in place, and -1 remains if none does.
    for (int r = address_row + 1; r <= address_row + 4; ++r) {
      row = Text(Cell(model, r, ExportersModel::kExporter)).find(port_text) != std::string::npos
                ? r
                : row;
    }
    ASSERT_GE(row, 0) << port_text;
    EXPECT_EQ(Text(Cell(model, row, ExportersModel::kRecords)),
              std::to_string(test_support::kMixedRecords[i]));
    EXPECT_EQ(Text(Cell(model, row, ExportersModel::kLost)), "0");
    EXPECT_EQ(Text(Cell(model, row, ExportersModel::kRestarts)), "0");
    if (i != test_support::kMixedV5) {
      EXPECT_EQ(Text(Cell(model, row, ExportersModel::kClockOffset)), "0s");
    }
  }
}

// Two exporters over 127.0.0.2 and .3: the second skips 30 records, then restarts from zero.
TEST_F(WindowExportersTest, ShowsARowPerSenderWithItsLossAndRestartAndKeepsThemAfterStop) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  const LoopbackSender steady(2);
  const LoopbackSender gappy(3);
  // Sequence 0 with 10 records makes 10 the next number expected, which is what the second export
  // carries: nothing is lost.
  steady.Send(port, V5(0, 10, 60'000));
  steady.Send(port, V5(10, 10, 61'000));
  gappy.Send(port, V5(0, 10, 900'000));
  // After 0 + 10 the next number should be 10; it is 40, so 40 - 10 = 30 records are missing.
  gappy.Send(port, V5(40, 10, 901'000));               // 30 records missing
  // The sequence falls back too, yet this must add nothing to the loss: the row is still expected
  // to show 30.
  gappy.Send(port, V5(0, 10, 1'000));                  // uptime fell back: a restart
  steady.Send(port, std::vector<std::uint8_t>(9000));  // beyond the receive buffer
  const ExportersModel& model = *window->Model();
  // The oversized datagram was sent last, so once it is counted the ones before it should be in as
  // well.
  ASSERT_TRUE(WaitUntil([&] {
    window->Refresh();
    const int row = RowWhere(model, ExportersModel::kExporter, "127.0.0.3");
    return RowWhere(model, ExportersModel::kExporter, "127.0.0.2") >= 0 && row >= 0 &&
           Cell(model, row, ExportersModel::kDatagrams) == "3" &&
           Cell(model, model.rowCount() - 1, ExportersModel::kTooLong) == "1";
  })) << "both senders' datagrams did not reach the Exporters window";

  const int steady_row = RowWhere(model, ExportersModel::kExporter, "127.0.0.2");
  const int gappy_row = RowWhere(model, ExportersModel::kExporter, "127.0.0.3");
  EXPECT_EQ(Text(Cell(model, steady_row, ExportersModel::kRecords)), "20");
  EXPECT_EQ(Text(Cell(model, steady_row, ExportersModel::kLost)), "0");
  EXPECT_EQ(Text(Cell(model, steady_row, ExportersModel::kRestarts)), "0");
  EXPECT_EQ(Text(Cell(model, steady_row, ExportersModel::kVersions)), "5");
  EXPECT_EQ(Text(Cell(model, gappy_row, ExportersModel::kLost)), "30");
  EXPECT_EQ(Text(Cell(model, gappy_row, ExportersModel::kRestarts)), "1");
  EXPECT_EQ(Text(Cell(model, gappy_row, ExportersModel::kSampling)), "-");
  EXPECT_TRUE(Cell(model, gappy_row, ExportersModel::kLastSeen).endsWith("ago") ||
              Cell(model, gappy_row, ExportersModel::kLastSeen) == "now");
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kExporter)), "this socket");
  // Two from the steady sender and three from the other; the oversized one is counted under Too
  // long and not here.
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kDatagrams)), "5");
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kKernelDrops)), "0");
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kTooLong)), "1");
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kReceiveErrors)), "0");
  // Blank and not 0: loss and malformed exports are figures of an exporter, which the socket's row
  // does not have.
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kLost)), "");
  EXPECT_EQ(Text(Cell(model, 2, ExportersModel::kMalformed)), "");

  // Stopped, the figures stay; a new capture starts them afresh.
  form.Button1->click();
  window->Refresh();
  EXPECT_EQ(Text(Cell(model, RowWhere(model, ExportersModel::kExporter, "127.0.0.3"),
                      ExportersModel::kLost)),
            "30");
  EXPECT_EQ(Text(Cell(model, model.rowCount() - 1, ExportersModel::kDatagrams)), "5");
  StartOnFreePort();
  window->Refresh();
  // Just the socket's row is left, so the senders of the earlier capture are gone.
  EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(WindowExportersTest, SortsByAColumnWithTheSocketRowLastAndCopiesSelectedRowsAsCsv) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  // The senders differ in their number of datagrams, so sorting by that column has one right
  // order: 4 + 3 + 2 = 9 in all.
  for (std::uint8_t octet = 2; octet <= 4; ++octet) {
    const LoopbackSender sender(octet);
    for (int i = 0; i < 6 - octet; ++i) {  // .2 sends 4 datagrams, .3 3, .4 2
      sender.Send(port, V5(static_cast<std::uint32_t>(i), 1, 1000));
    }
  }
  const ExportersModel& model = *window->Model();
  ASSERT_TRUE(WaitUntil([&] {
    window->Refresh();
    return Cell(model, model.rowCount() - 1, ExportersModel::kDatagrams) == "9";
  })) << "the 9 datagrams did not arrive";
  QTableView* table = window->Table();

  // Reads the rows as they stand at the moment of the call, so it can be used again after each
  // sorting.
  const auto exporters_in_order = [&] {
    std::vector<std::string> order;
    for (int row = 0; row < model.rowCount(); ++row) {
      order.push_back(Text(Cell(model, row, ExportersModel::kExporter)));
    }
    return order;
  };
  table->sortByColumn(ExportersModel::kDatagrams, Qt::AscendingOrder);
  EXPECT_EQ(exporters_in_order(),
            (std::vector<std::string>{"127.0.0.4", "127.0.0.3", "127.0.0.2", "this socket"}));
  table->sortByColumn(ExportersModel::kDatagrams, Qt::DescendingOrder);
  window->Refresh();  // a refresh keeps the order
  EXPECT_EQ(exporters_in_order(),
            (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "this socket"}));

  table->selectRow(2);
  table->setFocus();
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = QApplication::clipboard()->text().split(u'\n');
  // The heading, the selected row and an empty piece after the last newline.
  ASSERT_EQ(lines.size(), 3) << Text(QApplication::clipboard()->text());
  EXPECT_EQ(Text(lines[0]),
            "Exporter,Datagrams,Records,Datagrams/s,Records/s,First seen,Last seen,Versions,"
            "Lost records,Restarts,Clock offset,Export delay,Sampling,Malformed,Kernel drops,"
            "Too long,Receive errors");
  EXPECT_TRUE(lines[1].startsWith("127.0.0.4,2,2,")) << Text(lines[1]);
  // Splitting at commas is good enough for this row, whose one version needs no quotes; a cell
  // like "5,9" would be cut in two.
  EXPECT_EQ(lines[1].split(u',').size(), ExportersModel::kColumnCount) << Text(lines[1]);
  EXPECT_EQ(lines[2], "");
}

}  // namespace

namespace {

// Begins with a row that dropped nothing, where the line has to stay hidden, then raises one
// counter and refreshes.
TEST_F(WindowExportersTest, ALineUnderTheTableSaysWhatTheLimitsDropped) {
  figures::ExporterRow row;
  ExportersFigures figures;
  figures.capture_running = true;
  figures.snapshot.exporters = {row};
  // The window asks this function for its figures. It captures by reference, so a change to the
  // local object shows at the next Refresh; figures is declared first and so outlives the window.
  ExportersWindow window([&] { return figures; });
  EXPECT_TRUE(window.LimitsLabel()->isHidden());

  figures.snapshot.exporters[0].streams_evicted = 1204;
  window.Refresh();
  // Asks isHidden() and not isVisible(): this window is never shown, so isVisible() would be false
  // for its label in either case.
  EXPECT_FALSE(window.LimitsLabel()->isHidden());
  EXPECT_EQ(Text(window.LimitsLabel()->text()),
            "sequence counters evicted: 1,204 (limit 64 per exporter, silent for 30 min)");
}

}  // namespace

namespace {

// Two addresses, each with a stream of the same port and domain: their stream rows read alike,
// yet a refresh keeps selected only the one that was.
TEST_F(WindowExportersTest, ARefreshKeepsTheSelectedStreamAndNotItsNamesake) {
  // Declared before the window, whose callback reads it at each refresh.
  ExportersFigures figures;
  figures.capture_running = true;
  for (const std::uint8_t octet : {2, 3}) {
    figures::ExporterRow row;
    // The address differs while the port is the same, which makes the two stream rows look alike.
    row.exporter = {.address = netflow::IpAddress::V4({127, 0, 0, octet}), .port = 4000};
    row.datagrams = octet;
    figures.snapshot.exporters.push_back(row);
  }
  ExportersWindow window([&] { return figures; });
  window.Refresh();
  ExportersModel& model = *window.Model();
  // Each row is looked up just before it is opened, because opening the first address pushes the
  // rows below it down by one.
  model.ToggleStreams(RowWhere(model, ExportersModel::kExporter, "127.0.0.2"));
  model.ToggleStreams(RowWhere(model, ExportersModel::kExporter, "127.0.0.3"));
  ASSERT_EQ(model.rowCount(), 5) << "two addresses, each opened to its stream, and the socket";
  // Looked up again now that both are open; a stream's row follows right after its address.
  const int stream_of_2 = RowWhere(model, ExportersModel::kExporter, "127.0.0.2") + 1;
  const int stream_of_3 = RowWhere(model, ExportersModel::kExporter, "127.0.0.3") + 1;
  // Makes sure the texts really are the same, or the check of the selection would prove nothing.
  ASSERT_EQ(Cell(model, stream_of_2, ExportersModel::kExporter),
            Cell(model, stream_of_3, ExportersModel::kExporter));

  window.Table()->selectRow(stream_of_2);
  // If the refresh found the selection again by its text, it could select both streams or the
  // wrong one.
  window.Refresh();
  const QModelIndexList selected = window.Table()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), stream_of_2);
  // The identity role has to differ where the shown text does not, so it can tell the two rows
  // apart.
  EXPECT_NE(model.index(stream_of_2, 0).data(ExportersModel::kIdentityRole),
            model.index(stream_of_3, 0).data(ExportersModel::kIdentityRole));
}

}  // namespace
