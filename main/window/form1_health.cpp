// View, Exporters... and Help, Diagnose Reception...: the exporters' figures and the reception
// doctor, run off the user-interface thread.
#include <QPushButton>
#include <QSpinBox>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "doctor/doctor_cancel.h"
#include "doctor/doctor_output.h"
#include "main/exporters/exporters_window.h"
#include "main/widgets/error_report.h"
#include "main/widgets/spin_edit.h"
#include "main/window/capture_status_line.h"
#include "main/window/diagnose_dialog.h"
#include "main/window/form1.h"
#include "main/window/udp_port.h"
#include "netflow/model/exporter_address.h"

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct DoctorOutcomeText {
  std::string text;
  bool port_held = false;  // another program holds the port: watching it may help
};

// The doctor's text, or why it could not run; never an exception, which would end the program
// on the doctor's thread.
DoctorOutcomeText DoctorOutcome(const doctor::DoctorRequest& request) {
  try {
    const doctor::DoctorReport report = doctor::RunDoctor(request);
    return {doctor::DoctorText(report), report.cause == doctor::ReceptionCause::kPortHeld};
  } catch (const doctor::DoctorCancelled&) {
    return {};  // nobody waits for it
  } catch (...) {
    return {"The diagnosis failed: " + ErrorBoxText(CurrentExceptionMessage()) + "\n"};
  }
}

}  // namespace

void TForm1::Exporters1Click() {
  if (!exporters_window_) {
    exporters_window_ = new ExportersWindow(
        [this] {
          figures::SocketCounts socket = figures::SocketCountsOf(CaptureCounts());
          socket.packet_socket = capture_watched_;
          return ExportersFigures{.snapshot = figures_->Snapshot(NowNs()),
                                  .socket = socket,
                                  .capture_running = CaptureRunning()};
        },
        this);
    exporters_window_->SetTemplatesSource(
        [this](std::int64_t now_ns) { return decoder_->TryTemplateViews(now_ns); });
    exporters_window_->setAttribute(Qt::WA_DeleteOnClose);
    exporters_window_->FitColumnsAndCentreOn(this);
  }
  exporters_window_->show();
  exporters_window_->raise();
  exporters_window_->activateWindow();
}

CaptureStatus TForm1::CurrentCaptureStatus() const {
  const bool flow_view = capture_mode_ == netflow::ReportMode::Flow;
  return CaptureStatus{
      .counts = CaptureCounts(),
      .lines = log_lines_ ? log_lines_->Lines() : 0,
      .flow_view = flow_view,
      // The snapshot is only worth its cost where its figure is shown.
      .other_versions = flow_view ? OtherVersionDatagrams(figures_->Snapshot(NowNs())) : 0};
}

doctor::CaptureFiguresSource TForm1::RunningCaptureFigures() const {
  // The doctor reads these on its own thread: the figures are shared and lock themselves, the
  // buffer size is read now.
  return [figures = figures_, buffer = UDPServer->ReceiveBufferBytes()] {
    const figures::FiguresSnapshot snapshot = figures->Snapshot(NowNs());
    doctor::CaptureFigures result;
    result.datagrams = snapshot.others.datagrams;
    result.receive_buffer_bytes = buffer;
    for (const figures::ExporterRow& row : snapshot.exporters) {
      result.datagrams += row.datagrams;
      result.senders[netflow::AddressText(row.exporter.address)] += row.datagrams;
    }
    return result;
  };
}

void TForm1::DiagnoseReception1Click() {
  if (!diagnose_dialog_) {
    diagnose_dialog_ = new DiagnoseDialog(this);
    diagnose_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // A diagnosis nobody looks at would only hold the port.
    connect(diagnose_dialog_, &QDialog::finished, this, [this] { CancelDoctor(); });
    connect(diagnose_dialog_->WatchButton(), &QPushButton::clicked, this, [this] {
      diagnose_dialog_->close();
      RunHandler(&TForm1::WatchPortInUse1Click);
    });
  }
  doctor::DoctorRequest request;
  request.address = ChosenAddress();
  request.port = UdpPortFromValue(JvSpinEdit1->IntValue());
  request.watch = dependencies_.doctor_watch;
  if (CaptureRunning() && UDPServer) {
    request.port = UDPServer->BoundPort();
    request.capture_figures = RunningCaptureFigures();
  }
  // One diagnosis at a time: asked again meanwhile, the new one replaces the one under way, as
  // the port or the address may have changed.
  CancelDoctor();
  StartDoctor(request);
  diagnose_dialog_->ShowRunning(QStringLiteral("Watching %1:%2 for %3 s ...")
                                    .arg(QString::fromStdString(request.address))
                                    .arg(request.port)
                                    .arg(std::chrono::duration<double>(request.watch).count()));
  diagnose_dialog_->show();
  diagnose_dialog_->raise();
  diagnose_dialog_->activateWindow();
}

void TForm1::StartDoctor(doctor::DoctorRequest request) {
  doctor_cancel_ = std::make_unique<capture::WakeSignal>();
  request.cancel_fd = doctor_cancel_->Fd();
  doctor_running_ = true;
  const std::uint64_t number = ++doctor_number_;
  doctor_thread_ = std::thread([this, request, number] {
    DoctorOutcomeText outcome = DoctorOutcome(request);
    // The window waits for this thread before it goes, so it is here to take the call.
    QMetaObject::invokeMethod(
        this,
        [this, number, outcome = std::move(outcome)] {
          DoctorFinished(number, outcome.text, outcome.port_held);
        },
        Qt::QueuedConnection);
  });
}

void TForm1::DoctorFinished(std::uint64_t diagnosis, const std::string& text, bool port_held) {
  if (diagnosis != doctor_number_ || !doctor_running_) {
    return;  // called off meanwhile
  }
  doctor_running_ = false;
  if (diagnose_dialog_) {
    // Offered only where it can work and nothing runs that it would replace.
    diagnose_dialog_->ShowResult(QString::fromStdString(text),
                                 port_held && WatchPortInUse1->isEnabled());
  }
}

void TForm1::CancelDoctor() {
  if (doctor_cancel_) {
    doctor_cancel_->Raise();
  }
  if (doctor_thread_.joinable()) {
    doctor_thread_.join();
  }
  doctor_cancel_.reset();
  if (doctor_running_) {
    doctor_running_ = false;
    if (diagnose_dialog_) {
      diagnose_dialog_->ShowCancelled();
    }
  }
}
