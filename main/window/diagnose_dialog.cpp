/*
 * Switches one dialog between running, finished and cancelled; each Show method sets the running
 * flag and the status text together. The dialog does no diagnosing: its caller supplies the text,
 * and Copy reads it back from the result box.
 */
#include "main/window/diagnose_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DiagnoseDialog::DiagnoseDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Diagnose Reception"));
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  result_ = new QPlainTextEdit(this);
  result_->setReadOnly(true);
  result_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox(this);
  copy_ = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
  watch_ = buttons->addButton(QStringLiteral("Watch Port in Use"), QDialogButtonBox::ActionRole);
  watch_->setVisible(false);
  close_ = buttons->addButton(QDialogButtonBox::Close);
  connect(copy_, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(ResultText()); });
  // The Close button has the reject role and so arrives here. Rejecting leaves running_ as it was;
  // that flag changes only through the Show methods.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(result_, 1);
  layout->addWidget(buttons);
  resize(640, 360);
}

// Withdraws the previous result along with its buttons, so an old text cannot be copied, nor an
// old offer taken up, during the new run.
void DiagnoseDialog::ShowRunning(const QString& what) {
  running_ = true;
  status_->setText(what);
  result_->clear();
  copy_->setEnabled(false);
  watch_->setVisible(false);
}

void DiagnoseDialog::ShowResult(const QString& text, bool offer_watch) {
  running_ = false;
  watch_->setVisible(offer_watch);
  status_->setText(QStringLiteral("Finished."));
  result_->setPlainText(text);
  copy_->setEnabled(true);
}

// After ShowRunning the result is empty and Copy disabled; both stay so, as a cancelled run has no
// text to offer.
void DiagnoseDialog::ShowCancelled() {
  running_ = false;
  status_->setText(QStringLiteral("Cancelled."));
}

QString DiagnoseDialog::ResultText() const {
  return result_->toPlainText();
}
