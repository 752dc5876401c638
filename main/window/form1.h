#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "capture/datagram_receiver.h"
#include "capture/datagram_report.h"
#include "capture/listener/receive_counters.h"
#include "capture/listener/wake_signal.h"
#include "doctor/doctor.h"
#include "figures/exporter_figures.h"
#include "log/limited_log_sink.h"
#include "log/line_handover.h"
#include "main/widgets/save_dialog_settings.h"
#include "main/window/form_dependencies.h"
#include "main/window/shared_decoder.h"
#include "report/window_lines.h"
#include "timetext/date_time.h"

class CaptureStatusLine;
class DiagnoseDialog;
class ExportersWindow;
class FindDialog;
struct CaptureStatus;
class HyperTextLabel;
class LogView;
class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QShowEvent;
class SpinEdit;

// The main window: the capture controls on top, the log view in the middle, the maker's notice
// at the bottom, and the menu. Every handler runs on the user-interface thread and is entered
// through one error report, so no exception reaches Qt's event loop; only UDPServerUDPRead, and
// AddLogLine through it, run on the capture's listener thread.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TForm1Dependencies dependencies = {}, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The components, owned by the window through Qt's parent links.
  QFrame* Panel1 = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* Exit1 = nullptr;
  LogView* Memo1 = nullptr;
  SaveDialogSettings SaveDialog1;
  QMenu* Help1 = nullptr;
  QAction* About1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLabel* Label3 = nullptr;
  SpinEdit* JvSpinEdit1 = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* Button1 = nullptr;
  HyperTextLabel* JvHTLabel1 = nullptr;
  QAction* SaveLog1 = nullptr;
  QAction* N1 = nullptr;
  QAction* OnlineHelp1 = nullptr;
  QAction* N2 = nullptr;
  QMenu* View1 = nullptr;
  QAction* Exporters1 = nullptr;
  QAction* DiagnoseReception1 = nullptr;
  QAction* WatchPortInUse1 = nullptr;
  // Reading the log while it fills: the Edit menu, following and the status line.
  QMenu* Edit1 = nullptr;
  QAction* Copy1 = nullptr;
  QAction* SelectAll1 = nullptr;
  QAction* Find1 = nullptr;
  QAction* FindNext1 = nullptr;
  QAction* FindPrevious1 = nullptr;
  QAction* FollowNewLines1 = nullptr;
  CaptureStatusLine* StatusLine1 = nullptr;
  FindDialog* FindDialog1 = nullptr;

  // Event handlers. An error leaves them as an exception; the caller reports it.
  void Exit1Click();
  void FormCreate();
  void Button2Click();
  void About1Click();
  void FormClose();
  void FormShow();
  void CheckBox1Click();
  void OnlineHelp1Click();
  void Exporters1Click();
  void DiagnoseReception1Click();
  void WatchPortInUse1Click();
  void Find1Click();
  void FollowNewLines1Click();

  // Stamps Text with the local date and time and appends the line to the log view: at once on
  // the user-interface thread; from any other thread through the hand-over, which counts as
  // appended.
  void AddLogLine(std::string_view Text);
  // The capture's read event, on its listener thread, once per datagram: the datagram's lines go
  // into the log while they fit, and a log that is full stops the capture (Sender). Touches no
  // control.
  void UDPServerUDPRead(capture::DatagramReceiver& Sender, const capture::ReceivedDatagram& AData);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  using Handler = void (TForm1::*)();

  // Layout, in form1_layout.cpp.
  void CreateComponents();
  QWidget* CreateCapturePanel();
  QWidget* CreateStatusPanel();
  void CreateMainMenu();
  void CreateEditMenu();
  void SetTabOrder();
  void ConnectEvents();

  // Runs a handler; reports its error in a box and returns false when it fails.
  bool RunHandler(Handler handler);
  void ReportError(const std::string& message);
  void CentreOnScreen();

  // Capture, in form1_capture.cpp.
  bool CaptureRunning() const;
  void StartCapture(bool watch = false);
  void CreateServer(netflow::ReportMode mode, bool watch);
  // File > Watch Port in Use... is enabled only where it can work; otherwise its tip says why.
  void EnableWatchCommand(bool stopped);
  void ShowWatchingInTitle(bool watching);
  void StopCapture();
  void FreeServerServingLines();
  void CaptureEndedOnItsOwn();
  void EnableCaptureControls(bool enabled);
  netflow::ReportMode ChosenReportMode() const;
  std::string ChosenAddress() const;
  capture::ReceiveCounts CaptureCounts() const;

  // Exporters and Diagnose Reception, in form1_health.cpp.
  doctor::CaptureFiguresSource RunningCaptureFigures() const;
  CaptureStatus CurrentCaptureStatus() const;
  void StartDoctor(doctor::DoctorRequest request);
  void DoctorFinished(std::uint64_t diagnosis, const std::string& text, bool port_held);
  // Calls off a diagnosis under way and waits for its thread, which lets go of the port and
  // kills the programs it ran at once; its result is dropped.
  void CancelDoctor();

  TForm1Dependencies dependencies_;
  LineHandover handover_;
  const std::thread::id ui_thread_ = std::this_thread::get_id();
  const netflow::DateTimeFormat date_time_format_ = netflow::DateTimeFormat::FromCurrentLocale();
  netflow::LocalClock ui_clock_;
  bool shown_before_ = false;
  // A close failed to write the settings: the next close goes without saving, so that a file
  // that cannot be written (a folder, a FIFO, a link loop) cannot keep the window open.
  bool settings_unwritable_ = false;
  // The exporters' figures of the running or the last capture: made anew at Start, kept after
  // Stop. Shared with the capture's report and with a diagnosis that reads them.
  std::shared_ptr<figures::ExporterFigures> figures_ = std::make_shared<figures::ExporterFigures>();
  // Their decoder, whose templates the Exporters window shows: made and kept as figures_ is.
  std::shared_ptr<SharedDecoder> decoder_ = std::make_shared<SharedDecoder>();
  capture::ReceiveCounts last_counts_;  // of the last capture, once stopped
  // The running capture's report, and its lines' way into the log under the log's limit: made at
  // Start, used on the listener thread; the sink is kept after Stop for its count of lines.
  std::unique_ptr<capture::DatagramReport> report_;
  std::unique_ptr<LimitedLogSink> log_lines_;
  netflow::ReportMode capture_mode_ = netflow::ReportMode::Packet;  // of the running or last one
  bool capture_watched_ = false;  // the running or last capture watched the port
  QPointer<ExportersWindow> exporters_window_;
  QPointer<DiagnoseDialog> diagnose_dialog_;
  // The reception doctor's thread: it tells the window its result through a queued call, so the
  // window waits for it before it goes. A raised doctor_cancel_ ends its waits at once; a result
  // of an earlier diagnosis than doctor_number_ is dropped.
  std::thread doctor_thread_;
  std::unique_ptr<capture::WakeSignal> doctor_cancel_;
  std::uint64_t doctor_number_ = 0;
  bool doctor_running_ = false;

 public:
  // The running capture; empty while stopped. A disabled ComboBox1 is the one record that a
  // capture runs. Declared after everything its listener uses, so it always goes first.
  std::unique_ptr<capture::DatagramReceiver> UDPServer;
};
