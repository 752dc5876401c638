/*
 * Checks a number box for 32-bit integers through the keys, wheel turns and calls that change it.
 * Most tests compare both the shown text and the value read from it, because the two may differ:
 * unfinished or oversized text stays visible but reads as zero. Typing starts by emptying the box,
 * so the rows of a table do not affect one another.
 */
#include "main/widgets/spin_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QTest>

#include "tests/main/widgets/qstring_printer.h"

#include <cstdint>
#include <limits>

namespace {

// A double holds both ends of the 32-bit range exactly, so the comparisons and the steps next to
// the ends need no tolerance.
constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
constexpr double kHighest = std::numeric_limits<std::int32_t>::max();

// The box in a shown, active window, beside a second field that can take the focus away.
class SpinEditTest : public testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(spin_);
    layout->addWidget(other_);
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    spin_->setFocus();
  }

  void Clear() {
    spin_->selectAll();
    QTest::keyClick(spin_, Qt::Key_Backspace);
  }

  void Type(const QString& keys) {
    Clear();
    QTest::keyClicks(spin_, keys);
  }

  void Wheel(int notches) {
    const QPointF centre = QRectF(spin_->rect()).center();
    // Qt counts 120 units of angle for one wheel notch; a positive number of notches steps up.
    QWheelEvent wheel(centre, spin_->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin_, &wheel);
  }

  QWidget window_;
  SpinEdit* spin_ = new SpinEdit(&window_);
  QLineEdit* other_ = new QLineEdit(&window_);
};

TEST_F(SpinEditTest, TypingTakesDigitsAndALeadingSignOnly) {
  struct Case {
    const char* keys;
    const char* text;
    double value;
  };
  // Unfit keys are dropped one at a time: "1.5" leaves "15" and "--3" leaves "-3". A number past
  // the range keeps its text but reads 0, as 2147483648 does, one above the highest.
  const Case cases[] = {
      {"8080", "8080", 8080},
      {"-1", "-1", -1},
      {"+25", "+25", 25},
      {"1a2B", "12", 12},
      {"1.5", "15", 15},
      {"5-", "5", 5},
      {"--3", "-3", -3},
      {" 7", "7", 7},
      {"-", "-", 0},
      {"+", "+", 0},
      {"2147483647", "2147483647", kHighest},
      {"2147483648", "2147483648", 0},
      {"-2147483648", "-2147483648", kLowest},
      {"-2147483649", "-2147483649", 0},
  };
  for (const Case& c : cases) {
    Type(c.keys);
    EXPECT_EQ(spin_->text(), c.text) << "typed " << c.keys;
    EXPECT_EQ(spin_->Value(), c.value) << "typed " << c.keys;
    EXPECT_EQ(spin_->IntValue(), c.value) << "typed " << c.keys;
  }
}

TEST_F(SpinEditTest, SetValueShowsTheWholeNumberUnbounded) {
  struct Case {
    double value;
    const char* text;
  };
  // Fractions are cut toward zero, so -12.9 shows -12, and 1e12 is held at the highest value.
  const Case cases[] = {
      {70000, "70000"},
      {-1, "-1"},
      {0, "0"},
      {12.9, "12"},
      {-12.9, "-12"},
      {kHighest, "2147483647"},
      {kLowest, "-2147483648"},
      {1e12, "2147483647"},
  };
  for (const Case& c : cases) {
    spin_->SetValue(c.value);
    EXPECT_EQ(spin_->text(), c.text) << "value " << c.value;
    EXPECT_EQ(spin_->Value(), QString(c.text).toDouble()) << "value " << c.value;
  }
}

TEST_F(SpinEditTest, EmptiedBoxStaysEmptyAndReadsZero) {
  spin_->SetValue(2055);
  Clear();
  // Return and the loss of focus are the moments when a Qt spin box normally corrects its text, so
  // both are tried.
  QTest::keyClick(spin_, Qt::Key_Return);
  other_->setFocus();
  QApplication::processEvents();

  EXPECT_FALSE(spin_->hasFocus());
  EXPECT_EQ(spin_->text(), "");
  EXPECT_EQ(spin_->Value(), 0);
}

TEST_F(SpinEditTest, KeysAndWheelStepByOne) {
  spin_->SetValue(5);
  QTest::keyClick(spin_, Qt::Key_Up);
  EXPECT_EQ(spin_->text(), "6");
  QTest::keyClick(spin_, Qt::Key_Down);
  QTest::keyClick(spin_, Qt::Key_Down);
  EXPECT_EQ(spin_->text(), "4");
  Wheel(1);
  EXPECT_EQ(spin_->text(), "5");
  Wheel(-1);
  EXPECT_EQ(spin_->Value(), 4);
}

TEST_F(SpinEditTest, SteppingFromUnreadableTextStartsAtZero) {
  // All three texts read as 0, the last because it is out of range, so one step up gives 1.
  for (const char* keys : {"", "-", "99999999999"}) {
    Type(keys);
    QTest::keyClick(spin_, Qt::Key_Up);
    EXPECT_EQ(spin_->text(), "1") << "typed " << keys;
  }
}

TEST_F(SpinEditTest, SteppingStopsAtTheEndsOfTheRange) {
  spin_->SetValue(kHighest - 1);
  // Ten steps from one below the top must stop at the top and not wrap round to negative numbers.
  spin_->stepBy(10);
  EXPECT_EQ(spin_->Value(), kHighest);
  QTest::keyClick(spin_, Qt::Key_Up);
  EXPECT_EQ(spin_->Value(), kHighest);

  spin_->SetValue(kLowest + 1);
  spin_->stepBy(-10);
  EXPECT_EQ(spin_->Value(), kLowest);
  QTest::keyClick(spin_, Qt::Key_Down);
  EXPECT_EQ(spin_->Value(), kLowest);
}

}  // namespace
