// The Exporters view's Templates pane, fed by real v9 and IPFIX exports over 127.0.0.1.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

#include "loopback.h"
#include "main/exporters/exporters_model.h"
#include "main/exporters/exporters_window.h"
#include "main/exporters/template_fields_model.h"
#include "main/exporters/templates_model.h"
#include "main/exporters/templates_pane.h"
#include "tests/support/flow_datagram.h"
#include "window_fixture.h"

namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::FlowDatagram;

constexpr char kExporter[] = "127.0.0.5";

// v9 source ID 3: data template 256 of addresses, counters and Cisco's firewall event, one
// record; options template 257 telling a sampler 3 takes 1 packet in 100.
Bytes V9Export() {
  return FlowDatagram::V9(3)
      .Template(256, {{.id = 8, .length = 4},
                      {.id = 12, .length = 4},
                      {.id = 1, .length = 4},
                      {.id = 2, .length = 4}})
      .OptionsTemplate(257, {{.id = 1, .length = 4}},
                       {{.id = 48, .length = 1}, {.id = 34, .length = 4}})
      .Data(257, Cat({Be(0, 4), Be(3, 1), Be(100, 4)}))
      .Data(256, Cat({{10, 0, 0, 1}, {10, 0, 0, 2}, Be(1500, 4), Be(3, 4)}))
      .Build();
}

// IPFIX domain 7: template 300 with a vendor's element and a variable-length one, two records;
// a data set for template 400, which never comes.
Bytes IpfixExport() {
  const Bytes record = Cat({{10, 0, 0, 1}, Be(0xabcd, 4), {2, 'o', 'k'}});
  return FlowDatagram::Ipfix(7)
      .Template(300, {{.id = 8, .length = 4},
                      {.id = 12235, .length = 4, .enterprise = 9},
                      {.id = 82, .length = 65535}})
      .Data(300, Cat({record, record}))
      .Data(400, Be(1, 4))
      .Build();
}

// The row of template `id` whose stream names `version` ("v9", "IPFIX"), or -1.
int TemplateRow(const TemplatesModel& model, const QString& version, const QString& id) {
  for (int row = 0; row < model.rowCount(); ++row) {
    if (Cell(model, row, TemplatesModel::kTemplate) == id &&
        Cell(model, row, TemplatesModel::kStream).contains(u' ' + version + u' ')) {
      return row;
    }
  }
  return -1;
}

class WindowTemplatesPaneTest : public WindowTest {
 protected:
  // Starts a capture, sends both exports from 127.0.0.5 and selects its row.
  ExportersWindow& ExportersWithTemplates() {
    TForm1& form = ShowWindow();
    port_ = StartOnFreePort();
    window_ = OpenExporters(form);
    EXPECT_NE(window_, nullptr);
    sender_.Send(port_, V9Export());
    sender_.Send(port_, IpfixExport());
    const ExportersModel& exporters = *window_->Model();
    EXPECT_TRUE(WaitUntil([&] {
      window_->Refresh();
      const int row = RowWhere(exporters, ExportersModel::kExporter, kExporter);
      return row >= 0 && Cell(exporters, row, ExportersModel::kDatagrams) == "2";
    })) << "the exports did not reach the Exporters window";
    SelectRow(*window_->Table(), RowWhere(exporters, ExportersModel::kExporter, kExporter));
    return *window_;
  }

  LoopbackSender sender_{5};
  std::uint16_t port_ = 0;
  ExportersWindow* window_ = nullptr;
};

TEST_F(WindowTemplatesPaneTest, TheSelectedExportersTemplatesShowWithTheSetsThatWait) {
  ExportersWindow& window = ExportersWithTemplates();
  TemplatesPane& pane = *window.Templates();
  const TemplatesModel& templates = *pane.TemplateRows();
  EXPECT_EQ(pane.Title()->text(), QStringLiteral("Templates of 127.0.0.5"));
  ASSERT_EQ(templates.rowCount(), 4) << "256, 257, 300 and the ids that wait: 400";

  const int data = TemplateRow(templates, "v9", "256");
  ASSERT_GE(data, 0);
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kStream),
            QStringLiteral("127.0.0.5:%1 v9 source ID 3").arg(sender_.SourcePort()));
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kKind), "data");
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kState), "active");
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kFields), "4");
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kRecords), "1");
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kRedefinitions), "0");
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kRefreshInterval), "-") << "sent once";
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kSizeGap), "") << "it has sizes";
  EXPECT_EQ(Cell(templates, data, TemplatesModel::kSampling),
            "1 in 100 from an options record (samplingInterval of options template 257, "
            "sampler 3)");
  const int options = TemplateRow(templates, "v9", "257");
  ASSERT_GE(options, 0);
  EXPECT_EQ(Cell(templates, options, TemplatesModel::kKind), "options");

  const int ipfix = TemplateRow(templates, "IPFIX", "300");
  ASSERT_GE(ipfix, 0);
  EXPECT_EQ(Cell(templates, ipfix, TemplatesModel::kRecords), "2");
  EXPECT_EQ(Cell(templates, ipfix, TemplatesModel::kSizeGap),
            "no octet or packet counters: sizes stay empty");
  EXPECT_EQ(Cell(templates, ipfix, TemplatesModel::kSampling),
            "none reported: flows count as unsampled");
  const int waiting = TemplateRow(templates, "IPFIX", "400");
  ASSERT_GE(waiting, 0);
  EXPECT_EQ(Cell(templates, waiting, TemplatesModel::kState), "not received");
  EXPECT_EQ(Cell(templates, waiting, TemplatesModel::kWaitingSets), "1");
  EXPECT_TRUE(Cell(templates, waiting, TemplatesModel::kOldestWaiting).endsWith("ago") ||
              Cell(templates, waiting, TemplatesModel::kOldestWaiting) == "now");
  for (int column = 0; column < TemplatesModel::kColumnCount; ++column) {
    EXPECT_FALSE(templates.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty())
        << column;
  }
}
// IPFIX gives a template other fields by withdrawing its id and sending it again, which counts no
// redefinition: the field list follows the fields themselves, not their number.
TEST(TemplatesPaneFields, AWithdrawnAndResentTemplateShowsItsNewFields) {
  TemplatesPane pane;
  const auto streams_defining = [](const char* name) {
    netflow::TemplateField field;
    field.id = 8;
    field.length = 4;
    field.name = name;
    netflow::TemplateView definition;
    definition.id = 300;
    definition.fields = {field};
    definition.defined_fields = 1;
    netflow::TemplateStreamView stream;
    stream.stream = {.exporter = {.address = netflow::IpAddress::V4({192, 0, 2, 7}), .port = 4739},
                     .version = 10,
                     .domain = 7};
    stream.templates = {definition};
    return std::vector<netflow::TemplateStreamView>{stream};
  };
  const std::int64_t now_ns = 1'718'360'130'000'000'000;
  pane.Show("Templates", streams_defining("before"), now_ns, {});
  SelectRow(*pane.Templates(), 0);
  const TemplateFieldsModel& fields = *pane.FieldRows();
  EXPECT_EQ(fields.index(0, TemplateFieldsModel::kName).data().toString(), "before");
  pane.Show("Templates", streams_defining("after"), now_ns, {});
  EXPECT_EQ(fields.index(0, TemplateFieldsModel::kName).data().toString(), "after");
}

// A template's fields are listed in order, unknown and vendor elements by their numbers; the
// choice stays through refreshes, and a stream row shows that stream's templates only.
TEST_F(WindowTemplatesPaneTest, ATemplatesFieldsShowAndStaySelectedAcrossRefreshes) {
  ExportersWindow& window = ExportersWithTemplates();
  TemplatesPane& pane = *window.Templates();
  const TemplatesModel& templates = *pane.TemplateRows();
  const TemplateFieldsModel& fields = *pane.FieldRows();
  SelectRow(*pane.Templates(), TemplateRow(templates, "IPFIX", "300"));
  ASSERT_EQ(fields.rowCount(), 3);
  const std::vector<std::vector<QString>> expected = {{"1", "sourceIPv4Address", "", "8", "4"},
                                                      {"2", "e9.12235", "", "9/12235", "4"},
                                                      {"3", "interfaceName", "", "82", "variable"}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column <= TemplateFieldsModel::kLength; ++column) {
      if (column == TemplateFieldsModel::kV9Name) {
        continue;  // IPFIX fields have none
      }
      EXPECT_EQ(Cell(fields, row, column), expected[row][column]) << row << "," << column;
    }
  }

  // Another export puts template 299 before it; the template chosen stays chosen, and the view
  // stays where it was scrolled to.
  const int chosen_row = TemplateRow(templates, "IPFIX", "300");
  QScrollBar& across = *pane.Templates()->horizontalScrollBar();
  ASSERT_GT(across.maximum(), 0) << "the columns are wider than the pane";
  across.setValue(across.maximum());
  const int scrolled = across.value();
  sender_.Send(port_, FlowDatagram::Ipfix(7).Template(299, {{.id = 8, .length = 4}}).Build());
  sender_.Send(port_, IpfixExport());
  ASSERT_TRUE(WaitUntil([&] {
    window.Refresh();
    const int row = TemplateRow(templates, "IPFIX", "300");
    return row >= 0 && Cell(templates, row, TemplatesModel::kRecords) == "4";
  })) << "the second export did not reach the pane";
  const int current = pane.Templates()->selectionModel()->currentIndex().row();
  EXPECT_EQ(current, chosen_row + 1);
  EXPECT_EQ(across.value(), scrolled);
  EXPECT_EQ(Cell(templates, current, TemplatesModel::kTemplate), "300");
  EXPECT_EQ(fields.rowCount(), 3);

  // A second export process of the same address, with the same source ID from another port, is
  // a stream of its own: its template is not the first stream's.
  const LoopbackSender other_process(5);
  other_process.Send(port_, FlowDatagram::V9(3).Template(258, {{.id = 8, .length = 4}}).Build());
  ExportersModel& exporters = *window.Model();
  ASSERT_TRUE(WaitUntil([&] {
    window.Refresh();
    const int row = RowWhere(exporters, ExportersModel::kExporter, kExporter);
    return row >= 0 && Cell(exporters, row, ExportersModel::kDatagrams) == "5";
  })) << "the other process's export did not arrive";
  emit window.Table()->activated(
      exporters.index(RowWhere(exporters, ExportersModel::kExporter, kExporter), 0));
  const QString v9_name = QStringLiteral("port %1 domain 3").arg(sender_.SourcePort());
  int v9_stream = -1;
  for (int row = 0; row < exporters.rowCount(); ++row) {
    v9_stream = Cell(exporters, row, ExportersModel::kExporter).endsWith(v9_name) ? row : v9_stream;
  }
  ASSERT_GE(v9_stream, 0) << "the address opens to its streams";
  SelectRow(*window.Table(), v9_stream);
  EXPECT_EQ(pane.Title()->text(), QStringLiteral("Templates of 127.0.0.5, ") + v9_name);
  EXPECT_EQ(templates.rowCount(), 2) << "256 and 257";
  EXPECT_EQ(Cell(templates, 0, TemplatesModel::kTemplate), "256");
  EXPECT_EQ(fields.rowCount(), 0) << "no template chosen in this stream";
}

// What is wrong with the templates is said under the table for every exporter, and in the pane
// for the one selected; findings that take a while (data waiting, options only) come from the
// same judgement, tested on its own.
TEST_F(WindowTemplatesPaneTest, VerdictsSayWhatIsWrongWithTheTemplates) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  ExportersWindow* window = OpenExporters(form);
  ASSERT_NE(window, nullptr);
  const LoopbackSender redefining(9);
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t counter = i % 2 == 0 ? 1 : 2;  // octets, then packets, then octets...
    redefining.Send(port, FlowDatagram::Ipfix()
                              .Template(260, {{.id = 8, .length = 4}, {.id = counter, .length = 4}})
                              .Build());
  }
  const LoopbackSender steady(10);
  steady.Send(port, IpfixExport());
  const QLabel& all = *window->TemplateVerdicts();
  ASSERT_TRUE(WaitUntil([&] {
    window->Refresh();
    return !all.text().isEmpty();
  })) << "no verdict showed";
  EXPECT_EQ(all.text(),
            "template 260 from 127.0.0.9 was redefined 3 times in 10 min: two exporters may share "
            "this address and domain, and records are read with whichever definition came last.");
  EXPECT_TRUE(all.isVisibleTo(window));

  const ExportersModel& exporters = *window->Model();
  const QLabel& pane = *window->Templates()->Verdicts();
  SelectRow(*window->Table(), RowWhere(exporters, ExportersModel::kExporter, "127.0.0.9"));
  EXPECT_EQ(pane.text(), all.text());
  EXPECT_TRUE(pane.isVisibleTo(window));
  SelectRow(*window->Table(), RowWhere(exporters, ExportersModel::kExporter, "127.0.0.10"));
  EXPECT_EQ(pane.text(), "") << "nothing wrong with this one";
  EXPECT_FALSE(pane.isVisibleTo(window));
}

}  // namespace
