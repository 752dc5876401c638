// Start and Stop of a capture, and a capture that ends on its own.
#include <QCheckBox>
#include <QComboBox>
#include <QMetaObject>
#include <QPushButton>
#include <QString>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "capture/udp/bind_error.h"
#include "doctor/port_holders.h"
#include "main/logview/log_view.h"
#include "main/widgets/maker.h"
#include "main/widgets/qt_text.h"
#include "main/widgets/spin_edit.h"
#include "main/window/form1.h"
#include "main/window/udp_port.h"
#include "main/window/window_report.h"

bool TForm1::CaptureRunning() const {
  return !ComboBox1->isEnabled();
}

std::string TForm1::ChosenAddress() const {
  return ComboBox1->currentIndex() < 1 ? "0.0.0.0" : ComboBox1->currentText().toStdString();
}

capture::ReceiveCounts TForm1::CaptureCounts() const {
  return UDPServer ? UDPServer->Counts() : last_counts_;
}

namespace {

// A port in use names the program that holds it, when it can be found.
std::string WithPortHolder(const std::string& message, const std::string& address, int port) {
  if (message != capture::BindFailureText(EADDRINUSE, address)) {
    return message;
  }
  const std::optional<std::string> note = doctor::PortHolderNote(address, port);
  return note ? message + " " + *note : message;
}

}  // namespace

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

void TForm1::WatchPortInUse1Click() {
  if (!CaptureRunning()) {
    StartCapture(true);
  }
}

void TForm1::StartCapture(bool watch) {
  CancelDoctor();  // a diagnosis of a stopped window holds the port itself
  Button1->setText(QStringLiteral("Stop"));
  Memo1->Clear();
  const netflow::ReportMode mode = ChosenReportMode();
  Memo1->AppendLine(netflow::HeaderLine(mode));
  try {
    CreateServer(mode, watch);
  } catch (const capture::EIdCouldNotBindSocket& error) {
    UDPServer.reset();
    Button1->setText(QStringLiteral("Start"));
    throw capture::EIdCouldNotBindSocket(
        WithPortHolder(error.what(), ChosenAddress(), UdpPortFromValue(JvSpinEdit1->IntValue())));
  } catch (...) {
    // The log keeps its header line; the window stays stopped.
    UDPServer.reset();
    Button1->setText(QStringLiteral("Start"));
    throw;
  }
  EnableCaptureControls(false);
  ShowWatchingInTitle(watch);
}

void TForm1::CreateServer(netflow::ReportMode mode, bool watch) {
  const capture::DatagramReceiver::Options options{
      .address = ChosenAddress(),
      .port = UdpPortFromValue(JvSpinEdit1->IntValue()),
      .watch = watch};
  figures_ = std::make_shared<figures::ExporterFigures>();
  decoder_ = std::make_shared<SharedDecoder>();
  last_counts_ = {};
  capture_mode_ = mode;
  capture_watched_ = watch;
  report_ = std::make_unique<WindowReport>(date_time_format_, mode, figures_, decoder_);
  log_lines_ = std::make_unique<LimitedLogSink>(handover_, dependencies_.log_limit_bytes);
  UDPServer = std::make_unique<capture::DatagramReceiver>(
      options,
      [this](capture::DatagramReceiver& sender, const capture::ReceivedDatagram& datagram) {
        UDPServerUDPRead(sender, datagram);
      },
      [this] {
        // On the listener thread: wake a Stop that waits, and tell the window in its own thread
        // in case nobody asked for the end. The window as context drops the call if it is gone.
        handover_.Notify();
        QMetaObject::invokeMethod(this, &TForm1::CaptureEndedOnItsOwn, Qt::QueuedConnection);
      });
}

void TForm1::UDPServerUDPRead(capture::DatagramReceiver& Sender,
                              const capture::ReceivedDatagram& AData) {
  log_lines_->Take([&](netflow::LineSink& lines) { report_->Report(AData, lines); },
                   [&] { Sender.BeginStop(); });
}

void TForm1::StopCapture() {
  Button1->setText(QStringLiteral("Start"));
  FreeServerServingLines();
  EnableCaptureControls(true);
  ShowWatchingInTitle(false);
}

void TForm1::FreeServerServingLines() {
  if (!UDPServer) {
    return;
  }
  // The listener may be waiting for room in the hand-over, so keep taking its lines until it
  // has ended; user input waits meanwhile. Afterwards no line of this capture can arrive.
  UDPServer->BeginStop();
  handover_.ServeUntil([this] { return UDPServer->Ended(); }, [this] { Memo1->FlushPending(); });
  last_counts_ = UDPServer->Counts();
  UDPServer.reset();
}

void TForm1::CaptureEndedOnItsOwn() {
  if (!UDPServer || !UDPServer->Ended()) {
    return;  // stopped meanwhile, or a later capture runs
  }
  // A full log stopped the capture itself: its message comes first.
  const std::optional<std::string> message =
      log_lines_->Full() ? log_lines_->FullText(&GroupedNumberUtf8) : UDPServer->EndedOnItsOwn();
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
  EnableWatchCommand(enabled);
}

void TForm1::EnableWatchCommand(bool stopped) {
  const bool can_watch = dependencies_.can_watch();
  WatchPortInUse1->setEnabled(stopped && can_watch);
  WatchPortInUse1->setToolTip(
      can_watch ? QStringLiteral("Watch the chosen address and port while another program holds it")
                : FromUtf8(capture::WatchNeedsCapabilityText(capture::OwnProgramPath())));
}

void TForm1::ShowWatchingInTitle(bool watching) {
  QString title = FromUtf8(kProgramTitle);
  if (watching) {
    title += QStringLiteral(" - watching %1:%2")
                 .arg(QString::fromStdString(ChosenAddress()))
                 .arg(UdpPortFromValue(JvSpinEdit1->IntValue()));
  }
  setWindowTitle(title);
}
