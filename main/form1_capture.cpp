// Start and Stop of a capture, and the listener's read event.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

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
  UDPServer = std::make_unique<capture::UdpServer>();
  capture::UdpBinding& binding = UDPServer->AddBinding();
  binding.Port = UdpPortFromValue(JvSpinEdit1->IntValue());
  binding.IP = ComboBox1->currentIndex() < 1 ? "0.0.0.0" : ComboBox1->currentText().toStdString();
  listener_mode_ = mode;  // the view box is disabled while the capture runs, so this stays true
  UDPServer->SetOnUDPRead(
      [this](capture::UdpServer& sender, std::span<const std::uint8_t> datagram,
             capture::UdpBinding& receiver) { UDPServerUDPRead(sender, datagram, receiver); });
  UDPServer->SetOnListenerEnded([this] { handover_.Notify(); });
  UDPServer->SetActive(true);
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
  UDPServer->BeginDeactivate();
  const auto listener_ended = [this] { return UDPServer->ListenerEnded(); };
  while (!listener_ended()) {
    Memo1->FlushPending();
    handover_.WaitForLinesOr(listener_ended);
  }
  Memo1->FlushPending();
  UDPServer.reset();
}

void TForm1::EnableCaptureControls(bool enabled) {
  ComboBox1->setEnabled(enabled);
  JvSpinEdit1->setEnabled(enabled);
  CheckBox2->setEnabled(enabled);
}

void TForm1::UDPServerUDPRead([[maybe_unused]] capture::UdpServer& Sender,
                              std::span<const std::uint8_t> AData, capture::UdpBinding& ABinding) {
  const netflow::LocalDateTime T = listener_clock_.Now();
  reporter_.Report(AData, ABinding.PeerIP, listener_mode_, T, *this);
}
