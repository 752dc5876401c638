#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Shows the reception doctor's findings: "Diagnosing ..." while it watches, then its text, which
// Copy puts on the clipboard. Not modal; Close may be pressed at any time.
class DiagnoseDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit DiagnoseDialog(QWidget* parent = nullptr);

  void ShowRunning(const QString& what);
  // offer_watch: the port is held by another program, so the dialog offers to watch it.
  void ShowResult(const QString& text, bool offer_watch = false);
  void ShowCancelled();
  bool Running() const { return running_; }
  QString ResultText() const;

  QPushButton* CopyButton() const { return copy_; }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* WatchButton() const { return watch_; }

 private:
  QLabel* status_ = nullptr;
  QPlainTextEdit* result_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* watch_ = nullptr;
  bool running_ = false;
};
