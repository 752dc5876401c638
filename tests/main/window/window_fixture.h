#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/widgets/desktop_services.h"
#include "main/widgets/save_dialog_settings.h"
#include "main/window/form1.h"
#include "settings/settings_place.h"

class ExportersWindow;
class QAbstractItemModel;
class QTableView;

struct ShownMessage {
  QString caption;
  QString text;
  friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

// Stands in for the desktop: records every box and address, and answers the save dialog.
class DesktopRecorder {
 public:
  DesktopServices Services();

  std::vector<ShownMessage> errors;
  std::vector<ShownMessage> information;
  std::vector<QString> opened_urls;
  std::vector<SaveDialogSettings> save_dialogs;  // as each dialog was offered
  std::optional<QString> save_answer;            // nothing: the user cancels
  // Runs while a box is up, where a modal box would run its own event loop until it is closed.
  std::function<void()> while_box_open;
};

using namespace std::chrono_literals;

// Runs the event loop until done() holds or the time is up; returns done().
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
// Runs the event loop for a while, as the application would between two user actions.
void ProcessEventsFor(std::chrono::milliseconds duration);
// Runs a local event loop, as a modal box does, until done() holds or the time is up; returns
// done(). Unlike WaitUntil, it leaves the loop's dispatching to Qt.
bool RunModalLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

// The log view's lines, without the empty remainder after a final line break.
QStringList LogLines(TForm1& form);

std::string ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const std::string& bytes);

// A main window with recorded desktop services, a settings file in a fresh temporary folder,
// and a given address list.
class WindowTest : public ::testing::Test {
 protected:
  using AddressLister = std::function<std::vector<std::string>()>;

  void TearDown() override;

  // Creates the window; it runs FormCreate.
  TForm1& CreateWindow(AddressLister lister = [] { return std::vector<std::string>{"127.0.0.1"}; });
  // Creates and shows the window; showing runs FormShow.
  TForm1& ShowWindow(AddressLister lister = [] { return std::vector<std::string>{"127.0.0.1"}; });

  QString SettingsPath() const { return temp_dir_.filePath(QStringLiteral("quorvex.ini")); }
  QString TempPath(const QString& name) const { return temp_dir_.filePath(name); }

  // Clicks Start with port 0 and returns the port the kernel chose.
  std::uint16_t StartOnFreePort();
  // Waits until the log holds the number of lines, with a message naming what did not arrive.
  ::testing::AssertionResult WaitForLogLines(int count);

  QTemporaryDir temp_dir_;
  DesktopRecorder desktop_;
  // Where the window finds its settings file; a test may make it fail or choose another place.
  std::function<settings::SettingsPlace()> find_settings_place_ = [this] {
    const std::string path = SettingsPath().toStdString();
    return settings::SettingsPlace{.read_path = path, .write_path = path};
  };
  // How many bytes the log's lines may take; a test may make it small.
  std::size_t log_limit_bytes_ = DefaultLogLimitBytes();
  // How long Diagnose Reception watches: short, so a test need not wait ten seconds.
  std::chrono::milliseconds doctor_watch_ = 300ms;
  // Whether the window finds it can watch a port in use: the process's real capability unless a
  // test says otherwise.
  std::function<bool()> can_watch_ = capture::CanWatch;
  std::unique_ptr<TForm1> form_;
};

// The Exporters window, opened from the View menu as a user does; nullptr when none opened.
ExportersWindow* OpenExporters(TForm1& form);
QString Cell(const QAbstractItemModel& model, int row, int column);
// The first row from `from` on whose cell in `column` reads `text`, or -1.
int RowWhere(const QAbstractItemModel& model, int column, const QString& text, int from = 0);
// Makes `row` the table's current and only selected row, as a click does.
void SelectRow(QTableView& table, int row);
