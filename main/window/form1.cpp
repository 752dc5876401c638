#include "main/window/form1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <utility>
#include <vector>

#include "main/logview/log_view.h"
#include "main/widgets/application_icon.h"
#include "main/widgets/error_report.h"
#include "main/widgets/maker.h"
#include "main/widgets/qt_text.h"
#include "main/widgets/spin_edit.h"
#include "settings/settings_file.h"

TForm1::TForm1(TForm1Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent), dependencies_(std::move(dependencies)) {
  setWindowIcon(ApplicationIcon());
  CreateComponents();
  Memo1->AttachHandover(&handover_);
  Memo1->SetErrorReport([this](const std::string& message) { ReportError(message); });
  ConnectEvents();
  RunHandler(&TForm1::FormCreate);
}

TForm1::~TForm1() {
  CancelDoctor();
  // A window destroyed without being closed still ends its capture in order: the listener may
  // be waiting for the log view to take its lines.
  if (UDPServer) {
    FreeServerServingLines();
  }
  // Memo1, a child, is destroyed after the hand-over, a member: it must let go of it first.
  Memo1->AttachHandover(nullptr);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_before_ || event->spontaneous()) {
    return;
  }
  shown_before_ = true;
  RunHandler(&TForm1::FormShow);
  CentreOnScreen();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (RunHandler(&TForm1::FormClose)) {
    event->accept();
  } else {
    event->ignore();  // the error has been shown; the window stays open
  }
}

bool TForm1::RunHandler(Handler handler) {
  try {
    (this->*handler)();
    return true;
  } catch (...) {
    ReportError(CurrentExceptionMessage());
    return false;
  }
}

void TForm1::ReportError(const std::string& message) {
  const std::string text = ErrorBoxText(message);
  try {
    dependencies_.desktop.ShowError(FromUtf8(kProgramTitle), FromUtf8OrLocaleEncoding(text));
  } catch (...) {
    // A box that cannot be shown leaves nothing else to tell the user with; the handler's
    // error must still not reach Qt's event loop.
  }
}

void TForm1::CentreOnScreen() {
  const QScreen* const current = screen();
  if (current == nullptr) {
    return;
  }
  move(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, frameGeometry().size(),
                           current->availableGeometry())
           .topLeft());
}

void TForm1::FormCreate() {
  const std::vector<std::string> addresses = dependencies_.list_local_addresses();
  QStringList entries{QStringLiteral("Any")};
  for (const std::string& address : addresses) {
    entries.append(QString::fromStdString(address));
  }
  ComboBox1->clear();
  ComboBox1->addItems(entries);
  ComboBox1->setCurrentIndex(0);
}

void TForm1::FormShow() {
  const settings::StoredChoices choices =
      settings::ReadStoredChoices(dependencies_.find_settings_place());
  JvSpinEdit1->SetValue(choices.port);
  const bool names_an_entry = choices.bind_index >= 0 && choices.bind_index < ComboBox1->count();
  ComboBox1->setCurrentIndex(names_an_entry ? choices.bind_index : -1);
}

void TForm1::FormClose() {
  // The port is released before the settings are written; a failed write leaves the window
  // open and stopped. A diagnosis under way would hold the program for its whole watch.
  CancelDoctor();
  if (CaptureRunning()) {
    StopCapture();
  }
  if (settings_unwritable_) {
    return;  // the user has been told once; the next close goes without saving
  }
  try {
    settings::WriteStoredChoices(dependencies_.find_settings_place(),
                                 settings::StoredChoices{.port = JvSpinEdit1->IntValue(),
                                                         .bind_index = ComboBox1->currentIndex()});
  } catch (...) {
    settings_unwritable_ = true;
    throw;
  }
}

void TForm1::AddLogLine(std::string_view Text) {
  if (std::this_thread::get_id() == ui_thread_) {
    Memo1->AppendLine(netflow::MakeLogLine(date_time_format_, ui_clock_.Now(), Text));
  } else {
    // A clock of the calling thread's own: the UI thread's cache is not to be shared.
    handover_.Push(netflow::MakeLogLine(date_time_format_, netflow::LocalClock().Now(), Text));
  }
}
