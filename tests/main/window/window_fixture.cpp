#include "window_fixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <thread>

#include "main/exporters/exporters_window.h"
#include "main/logview/log_view.h"
#include "main/widgets/spin_edit.h"

DesktopServices DesktopRecorder::Services() {
  return DesktopServices{
      .ShowError =
          [this](const QString& caption, const QString& text) {
            errors.push_back({caption, text});
            if (while_box_open) {
              while_box_open();
            }
          },
      .ShowInformation =
          [this](const QString& caption, const QString& text) {
            information.push_back({caption, text});
            if (while_box_open) {
              while_box_open();
            }
          },
      .ChooseSaveFileName =
          [this](const SaveDialogSettings& dialog) {
            save_dialogs.push_back(dialog);
            return save_answer;
          },
      .OpenUrl = [this](const QString& url) { opened_urls.push_back(url); },
  };
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void ProcessEventsFor(std::chrono::milliseconds duration) {
  WaitUntil([] { return false; }, duration);
}

bool RunModalLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) {
      loop.quit();
    }
  });
  check.start(5ms);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

QStringList LogLines(TForm1& form) {
  QStringList lines = form.Memo1->WholeText().split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.constLast().isEmpty()) {
    lines.removeLast();
  }
  return lines;
}

std::string ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return "<cannot read " + path.toStdString() + ">";
  }
  return file.readAll().toStdString();
}

void WriteFileBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

void WindowTest::TearDown() {
  form_.reset();  // destroyed without closing: a running capture still ends in order
}

TForm1& WindowTest::CreateWindow(AddressLister lister) {
  EXPECT_TRUE(temp_dir_.isValid());
  form_ = std::make_unique<TForm1>(TForm1Dependencies{
      .desktop = desktop_.Services(),
      .list_local_addresses = std::move(lister),
      .find_settings_place = find_settings_place_,
      .log_limit_bytes = log_limit_bytes_,
      .doctor_watch = doctor_watch_,
      .can_watch = can_watch_,
  });
  return *form_;
}

TForm1& WindowTest::ShowWindow(AddressLister lister) {
  CreateWindow(std::move(lister));
  form_->show();
  return *form_;
}

std::uint16_t WindowTest::StartOnFreePort() {
  form_->JvSpinEdit1->SetValue(0);
  form_->Button1->click();
  if (!form_->UDPServer) {
    ADD_FAILURE() << "the capture did not start";
    return 0;
  }
  return form_->UDPServer->BoundPort();
}

::testing::AssertionResult WindowTest::WaitForLogLines(int count) {
  if (WaitUntil([&] { return LogLines(*form_).size() >= count; })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << count << " log lines did not arrive; the log holds:\n"
                                       << form_->Memo1->WholeText().toStdString();
}

ExportersWindow* OpenExporters(TForm1& form) {
  form.Exporters1->trigger();
  return form.findChild<ExportersWindow*>();
}

QString Cell(const QAbstractItemModel& model, int row, int column) {
  return model.index(row, column).data().toString();
}

int RowWhere(const QAbstractItemModel& model, int column, const QString& text, int from) {
  for (int row = from; row < model.rowCount(); ++row) {
    if (Cell(model, row, column) == text) {
      return row;
    }
  }
  return -1;
}

void SelectRow(QTableView& table, int row) {
  table.selectionModel()->setCurrentIndex(
      table.model()->index(row, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
