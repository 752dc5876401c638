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
  void ShowResult(const QString& text);
  void ShowCancelled();
  bool Running() const { return running_; }
  QString ResultText() const;

  QPushButton* CopyButton() const { return copy_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  QLabel* status_ = nullptr;
  QPlainTextEdit* result_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
  bool running_ = false;
};
