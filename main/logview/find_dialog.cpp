/*
 * Gathers the pattern and options from its widgets, hands them to a LogFinder and shows the
 * outcome in the status line. The buttons and the public FindNext and FindPrevious share one path,
 * Find; the answer comes back through the finder's Finished signal to ShowOutcome.
 */
#include "main/logview/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FindDialog::FindDialog(LogView* view, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Find"));
  finder_ = new LogFinder(view, this);
  pattern_ = new QLineEdit(this);
  regular_expression_ = new QCheckBox(QStringLiteral("&Regular expression"), this);
  match_case_ = new QCheckBox(QStringLiteral("Match &case"), this);
  status_ = new QLabel(this);
  auto* buttons = new QDialogButtonBox(this);
  next_ = buttons->addButton(QStringLiteral("Find &Next"), QDialogButtonBox::ActionRole);
  previous_ = buttons->addButton(QStringLiteral("Find &Previous"), QDialogButtonBox::ActionRole);
  buttons->addButton(QDialogButtonBox::Close);
  next_->setDefault(true);
  connect(next_, &QPushButton::clicked, this, [this] { Find(LogFinder::Direction::kForward); });
  connect(previous_, &QPushButton::clicked, this,
          [this] { Find(LogFinder::Direction::kBackward); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Closing the dialog by any way that finishes it also ends a search still under way.
  connect(this, &QDialog::finished, finder_, &LogFinder::Cancel);
  connect(finder_, &LogFinder::Finished, this, &FindDialog::ShowOutcome);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fi&nd:"), pattern_);
  auto* options = new QHBoxLayout;
  options->addWidget(regular_expression_);
  options->addWidget(match_case_);
  options->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(options);
  layout->addWidget(status_);
  layout->addWidget(buttons);
}

void FindDialog::FindNext() {
  Find(LogFinder::Direction::kForward);
}

void FindDialog::FindPrevious() {
  Find(LogFinder::Direction::kBackward);
}

void FindDialog::Find(LogFinder::Direction direction) {
  // The shortcuts can get here with the dialog hidden: it is brought to the front with the cursor
  // in the pattern field, and no search starts.
  if (pattern_->text().isEmpty()) {
    show();
    raise();
    activateWindow();
    pattern_->setFocus();
    return;
  }
  // Set before Start, so that an outcome reported during that call would not be overwritten by
  // this text.
  status_->setText(QStringLiteral("Searching ..."));
  finder_->Start({.pattern = pattern_->text(),
                  .regular_expression = regular_expression_->isChecked(),
                  .match_case = match_case_->isChecked()},
                 direction);
}

// A search that fails with an error also reports found as false, so the error is looked at before
// "Not found." is shown.
void FindDialog::ShowOutcome(bool found) {
  if (found) {
    status_->clear();
  } else if (!finder_->Error().isEmpty()) {
    status_->setText(finder_->Error());
  } else {
    status_->setText(QStringLiteral("Not found."));
  }
}
