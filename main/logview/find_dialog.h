#pragma once

#include <QDialog>

#include "main/logview/line_matcher.h"
#include "main/logview/log_finder.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edit > Find...: a pattern, plain or a regular expression, with or without case, and Find
// Next / Find Previous over the whole log. Not modal: the log goes on while it is open.
class FindDialog final : public QDialog {
  Q_OBJECT

 public:
  FindDialog(LogView* view, QWidget* parent = nullptr);

  // F3 and Shift+F3: search with the query as it stands; without a pattern, show the dialog.
  void FindNext();
  void FindPrevious();

  QLineEdit* PatternEdit() const { return pattern_; }
  QCheckBox* RegularExpressionBox() const { return regular_expression_; }
  QCheckBox* MatchCaseBox() const { return match_case_; }
  QLabel* StatusLabel() const { return status_; }
  LogFinder* Finder() const { return finder_; }

 private:
  void Find(LogFinder::Direction direction);
  void ShowOutcome(bool found);

  LogFinder* finder_ = nullptr;
  QLineEdit* pattern_ = nullptr;
  QCheckBox* regular_expression_ = nullptr;
  QCheckBox* match_case_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* previous_ = nullptr;
  QLabel* status_ = nullptr;
};
