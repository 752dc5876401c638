// The Templates pane reads the decoder the listener thread decodes with: built also under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>

#include <cstdint>
#include <thread>
#include <vector>

#include "loopback.h"
#include "main/exporters/exporters_model.h"
#include "main/exporters/exporters_window.h"
#include "main/exporters/templates_model.h"
#include "main/exporters/templates_pane.h"
#include "tests/support/flow_datagram.h"
#include "window_fixture.h"

namespace {

using test_support::Be;
using test_support::FlowDatagram;
using WindowTemplatesThreadsTest = WindowTest;

// While a sender thread keeps defining templates, the window reads them as fast as it can; every
// record is counted in the end.
TEST_F(WindowTemplatesThreadsTest, ThePaneReadsTemplatesWhileTheListenerDecodes) {
  TForm1& form = ShowWindow();
  form.resize(300, 200);  // Qt converts small images on this thread: TSan sees only ours
  const std::uint16_t port = StartOnFreePort();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  window->resize(300, 200);
  constexpr int kDatagrams = 300;
  std::thread sender([port] {
    const LoopbackSender from(6);
    for (int i = 0; i < kDatagrams; ++i) {
      const auto id = static_cast<std::uint16_t>(256 + i % 8);
      from.Send(port, FlowDatagram::Ipfix(1)
                          .Template(id, {{.id = 8, .length = 4}})
                          .Data(id, Be(0x0a000001, 4))
                          .Build());
    }
  });
  const ExportersModel& exporters = *window->Model();
  const TemplatesModel& templates = *window->Templates()->TemplateRows();
  const auto records = [&] {
    std::uint64_t sum = 0;
    for (int row = 0; row < templates.rowCount(); ++row) {
      sum += templates.index(row, TemplatesModel::kRecords).data().toString().toULongLong();
    }
    return sum;
  };
  const bool all = WaitUntil(
      [&] {
        window->Refresh();
        if (const int row = RowWhere(exporters, ExportersModel::kExporter, "127.0.0.6"); row >= 0) {
          SelectRow(*window->Table(), row);
        }
        return templates.rowCount() == 8 && records() == kDatagrams;
      },
      20s);
  sender.join();
  EXPECT_TRUE(all) << "the pane shows " << records() << " of " << kDatagrams << " records";
}

}  // namespace
