// Start and Stop of a capture, and a capture that ends on its own.
#include <QCheckBox>
#include <QComboBox>
#include <QMetaObject>
#include <QPushButton>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "capture/view_report.h"
#include "main/form1.h"
#include "main/log_view.h"
#include "main/spin_edit.h"
#include "main/udp_port.h"

bool TForm1::CaptureRunning() const {
  return !ComboBox1->isEnabled();
}

netflow::ReportMode TForm1::ChosenReportMode() const {
  return CheckBox2->isChecked() ? netflow::ReportMode::Flow : netflow::ReportMode::Packet;
}

void TForm1::CheckBox1Click() {
  if (CaptureRunning()) {
    StopCapture();
  } else {
    StartCapture();
  }
}

void TForm1::StartCapture() {
  Button1->setText(QStringLiteral("Stop"));
  Memo1->Clear();
  const netflow::ReportMode mode = ChosenReportMode();
  Memo1->AppendLine(netflow::HeaderLine(mode));
  try {
    CreateServer(mode);
  } catch (...) {
    // The log keeps its header line; the window stays stopped.
    UDPServer.reset();
    Button1->setText(QStringLiteral("Start"));
    throw;
  }
  EnableCaptureControls(false);
}

void TForm1::CreateServer(netflow::ReportMode mode) {
  const capture::CaptureSession::Options options{
      .address = ComboBox1->currentIndex() < 1 ? "0.0.0.0" : ComboBox1->currentText().toStdString(),
      .port = UdpPortFromValue(JvSpinEdit1->IntValue()),
      .log_limit_bytes = dependencies_.log_limit_bytes};
  UDPServer = std::make_unique<capture::CaptureSession>(
      options, std::make_unique<capture::ViewReport>(reporter_, mode), handover_, [this] {
        // On the listener thread: wake a Stop that waits, and tell the window in its own thread
        // in case nobody asked for the end. The window as context drops the call if it is gone.
        handover_.Notify();
        QMetaObject::invokeMethod(this, &TForm1::CaptureEndedOnItsOwn, Qt::QueuedConnection);
      });
}

void TForm1::StopCapture() {
  Button1->setText(QStringLiteral("Start"));
  FreeServerServingLines();
  EnableCaptureControls(true);
}

void TForm1::FreeServerServingLines() {
  if (!UDPServer) {
    return;
  }
  // The listener may be waiting for room in the hand-over, so keep taking its lines until it
  // has ended; user input waits meanwhile. Afterwards no line of this capture can arrive.
  UDPServer->ServeLinesUntilEnded(handover_, [this] { Memo1->FlushPending(); });
  UDPServer.reset();
}

void TForm1::CaptureEndedOnItsOwn() {
  if (!UDPServer || !UDPServer->Ended()) {
    return;  // stopped meanwhile, or a later capture runs
  }
  const std::optional<std::string> message = UDPServer->EndedOnItsOwn();
  if (!message) {
    return;  // a Stop under way ends it as usual
  }
  RunHandler(&TForm1::StopCapture);
  ReportError(*message);
}

void TForm1::EnableCaptureControls(bool enabled) {
  ComboBox1->setEnabled(enabled);
  JvSpinEdit1->setEnabled(enabled);
  CheckBox2->setEnabled(enabled);
}
