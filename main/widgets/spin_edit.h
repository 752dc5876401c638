#pragma once

#include <QAbstractSpinBox>
#include <QSize>
#include <QString>
#include <QValidator>

#include <cstdint>

class QWidget;

// A box for a whole number with no lower or upper bound of its own. The text is the value:
// it may be emptied or left half typed, and then reads as 0. Spin buttons, the Up and Down keys
// and the wheel step by 1 and stop at the ends of the signed 32-bit range.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

  // The text as a whole number; 0 when it does not read as one within the signed 32-bit range.
  double Value() const;
  std::int32_t IntValue() const;  // the same number as an integer
  // Shows the value, truncated toward zero and held within the signed 32-bit range.
  void SetValue(double value);

  void stepBy(int steps) override;
  // Digits after an optional leading sign; a sign alone or nothing at all is still being typed.
  QValidator::State validate(QString& input, int& pos) const override;
  // Leaves unfinished text as it is, so that an emptied box stays empty.
  void fixup(QString& input) const override;
  QSize sizeHint() const override;

 protected:
  StepEnabled stepEnabled() const override;
};
