// File > Watch Port in Use...: a capture through packet sockets while another program holds the
// port, and the command's state where the capability is missing.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/watch/packet_socket.h"
#include "loopback.h"
#include "main/exporters/exporters_model.h"
#include "main/exporters/exporters_window.h"
#include "main/widgets/spin_edit.h"
#include "main/window/diagnose_dialog.h"
#include "tests/support/port_holder_process.h"
#include "window_fixture.h"

namespace {

using WindowWatchTest = WindowTest;

const std::vector<std::uint8_t> kVersion5Count1 = {0, 5, 0, 1};

std::string Text(const QString& text) {
  return text.toStdString();
}

TEST_F(WindowWatchTest, TheCommandIsEnabledOnlyWithTheCapabilityAndOtherwiseSaysWhy) {
  struct Case {
    const char* name;
    std::function<bool()> can_watch;
  };
  // The process's own capability (present as root, missing in the unprivileged run), then a
  // window that finds it missing whoever runs the test.
  for (const Case& c :
       {Case{"this process", capture::CanWatch}, Case{"missing", [] { return false; }}}) {
    SCOPED_TRACE(c.name);
    can_watch_ = c.can_watch;
    TForm1& form = ShowWindow();
    const bool can_watch = c.can_watch();
    EXPECT_EQ(form.WatchPortInUse1->isEnabled(), can_watch);
    EXPECT_EQ(form.WatchPortInUse1->toolTip().contains("CAP_NET_RAW"), !can_watch)
        << Text(form.WatchPortInUse1->toolTip());
    if (!can_watch) {
      EXPECT_TRUE(form.WatchPortInUse1->toolTip().contains("setcap cap_net_raw+ep "));
    }
    form_.reset();
  }
}

class WindowWatchingTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!capture::CanWatch()) {
      GTEST_SKIP() << "needs CAP_NET_RAW";
    }
  }

  // A window pointed at 127.0.0.1 and the held port.
  TForm1& WindowOnHeldPort() {
    TForm1& form = ShowWindow();
    form.ComboBox1->setCurrentIndex(1);  // 127.0.0.1
    form.JvSpinEdit1->SetValue(holder_.Port());
    return form;
  }

  const test_support::PortHolderProcess holder_{"nfcapd"};
};

TEST_F(WindowWatchingTest, WatchesAPortThatAnotherProgramHoldsUntilStop) {
  TForm1& form = WindowOnHeldPort();
  form.WatchPortInUse1->trigger();
  ASSERT_TRUE(form.UDPServer) << (desktop_.errors.empty() ? "" : Text(desktop_.errors[0].text));
  EXPECT_TRUE(form.windowTitle().contains("watching")) << Text(form.windowTitle());
  EXPECT_EQ(form.Button1->text(), "Stop");
  EXPECT_FALSE(form.WatchPortInUse1->isEnabled()) << "one capture at a time";

  const LoopbackSender sender;
  sender.Send(holder_.Port(), kVersion5Count1);
  sender.Send(holder_.Port(), kVersion5Count1);
  ASSERT_TRUE(WaitForLogLines(3));
  EXPECT_TRUE(LogLines(form).at(2).endsWith(",5,1,127.0.0.1")) << Text(LogLines(form).at(2));
  // The Exporters view's last row counts what the packet socket took, and says so.
  const ExportersWindow* exporters = OpenExporters(form);
  ASSERT_NE(exporters, nullptr);
  const ExportersModel& model = *exporters->Model();
  EXPECT_TRUE(WaitUntil([&] {
    return model.rowCount() > 0 &&
           model.index(model.rowCount() - 1, ExportersModel::kExporter).data() ==
               "this packet socket";
  }));

  form.Button1->click();
  EXPECT_FALSE(form.UDPServer);
  EXPECT_EQ(form.windowTitle(), "Kestrane Ambrel");
  EXPECT_TRUE(form.WatchPortInUse1->isEnabled());
  EXPECT_TRUE(desktop_.errors.empty());
  // Start still binds, and the bind error stays as it was.
  form.Button1->click();
  ASSERT_EQ(desktop_.errors.size(), 1U);
  EXPECT_TRUE(Text(desktop_.errors[0].text)
                  .starts_with("Could not bind socket. Address and port are already in use."));
}

TEST_F(WindowWatchingTest, DiagnoseReceptionOffersToWatchAPortHeldByAnotherProgram) {
  TForm1& form = WindowOnHeldPort();
  form.DiagnoseReception1->trigger();
  auto* dialog = form.findChild<DiagnoseDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !dialog->Running(); }));
  ASSERT_TRUE(dialog->WatchButton()->isVisible()) << Text(dialog->ResultText());
  dialog->WatchButton()->click();
  ASSERT_TRUE(form.UDPServer);
  EXPECT_TRUE(form.windowTitle().contains("watching"));
  form.Button1->click();
}

}  // namespace
