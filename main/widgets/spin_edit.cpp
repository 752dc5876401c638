/*
 * Keeps the number purely as the line edit's text: reading parses it anew, while SetValue and
 * stepBy write it back as decimal digits. Reading, stepping and validation share one parser, so
 * text it rejects counts as 0 for the first two and as unfinished for the third.
 */
#include "main/widgets/spin_edit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The limits are 64-bit so that a step past either end is computed without overflow before it is
// clamped.
constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();

std::optional<std::int32_t> WholeNumber(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

bool IsAsciiDigit(QChar character) {
  return character >= u'0' && character <= u'9';
}

// NaN is handled first because clamp would let it through, and converting it to an integer is
// undefined. Otherwise 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
std::int32_t ToWholeNumber(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double held =
      std::clamp(std::trunc(value), static_cast<double>(kLowest), static_cast<double>(kHighest));
  return static_cast<std::int32_t>(held);
}

}  // namespace

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  SetValue(0);
}

double SpinEdit::Value() const {
  return IntValue();
}

std::int32_t SpinEdit::IntValue() const {
  return WholeNumber(text()).value_or(0);
}

void SpinEdit::SetValue(double value) {
  lineEdit()->setText(QString::number(ToWholeNumber(value)));
}

// Unreadable text steps from 0, so one step up in an emptied box shows 1. Ten steps up from
// 2147483640 reach 2147483650 and are clamped to 2147483647.
void SpinEdit::stepBy(int steps) {
  const std::int64_t start = WholeNumber(text()).value_or(0);
  lineEdit()->setText(QString::number(std::clamp(start + steps, kLowest, kHighest)));
  selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int& /*pos*/) const {
  const bool has_sign = input.startsWith(u'+') || input.startsWith(u'-');
  const QStringView digits = QStringView(input).sliced(has_sign ? 1 : 0);
  if (!std::all_of(digits.begin(), digits.end(), IsAsciiDigit)) {
    return QValidator::Invalid;
  }
  // Digits alone may still be out of range: 2147483648 passes the check above but fails the
  // conversion, so it may stay in the box as Intermediate.
  return WholeNumber(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

void SpinEdit::fixup(QString& /*input*/) const {}

QSize SpinEdit::sizeHint() const {
  // The style may change the font, so it has to be applied before the text is measured.
  ensurePolished();
  // Room for the longest whole number the box can step to.
  const QString widest = QString::number(kLowest) + u' ';
  const QSize text_size(fontMetrics().horizontalAdvance(widest), lineEdit()->sizeHint().height());
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text_size, this);
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  if (isReadOnly()) {
    return StepNone;
  }
  const std::int64_t value = WholeNumber(text()).value_or(0);
  StepEnabled enabled = StepNone;
  if (value < kHighest) {
    enabled |= StepUpEnabled;
  }
  if (value > kLowest) {
    enabled |= StepDownEnabled;
  }
  return enabled;
}
