/*
 * Checks a label that shows a notice followed by a link: what a click opens, which cursor appears,
 * and how the text is coloured, escaped and sized. The fixture works out from font metrics where
 * the two parts are drawn, and the tests click, hover or count pixels inside those areas. The
 * opener set in SetUp puts each opened target into opened_, which the click tests then read.
 */
#include "main/widgets/hyper_text_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <QtTest/QTest>

#include "tests/main/widgets/qstring_printer.h"

namespace {

const QString kNotice = QStringLiteral("Made by Kestrane Software");
const QString kHost = QStringLiteral("www.kestrane.example");
const QString kAddress = QStringLiteral("http://www.kestrane.example");

// The label in a shown window, with an opener that only records what it was asked to open.
class HyperTextLabelTest : public testing::Test {
 protected:
  void SetUp() override {
    label_->SetUrlOpener([this](const QString& target) { opened_ += target; });
    Caption(kAddress);
    window_.resize(400, 60);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  void Caption(const QString& target) { label_->SetNoticeAndLink(kNotice, kHost, target); }

  // Where the notice and the link are drawn: the label is as large as its text, and the text
  // runs notice, space, link from the left.
  QRect NoticeArea() const { return Area(0, Advance(kNotice)); }
  QRect LinkArea() const {
    // The notice and the space are measured as one string, so the link starts where that string
    // ends.
    const int start = Advance(kNotice + u' ');
    return Area(start, start + Advance(kHost));
  }

  void Click(const QRect& area) { QTest::mouseClick(label_, Qt::LeftButton, {}, area.center()); }

  QWidget window_;
  // The label is a child of window_, which deletes it, so window_ has to be declared first.
  HyperTextLabel* label_ = new HyperTextLabel(&window_);
  QStringList opened_;

 private:
  int Advance(const QString& text) const {
    return QFontMetrics(label_->font()).horizontalAdvance(text);
  }
  QRect Area(int left, int right) const {
    const QRect inside = label_->contentsRect();
    return QRect(inside.left() + left, inside.top(), right - left, inside.height());
  }
};

TEST_F(HyperTextLabelTest, ClickOnTheLinkOpensItsTarget) {
  Click(LinkArea());
  EXPECT_EQ(opened_, QStringList{kAddress});
}

TEST_F(HyperTextLabelTest, ClickOnTheNoticeDoesNothing) {
  Click(NoticeArea());
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(HyperTextLabelTest, OnlyTargetsThatReadAsAddressesAreOpened) {
  struct Case {
    const char* target;
    bool opened;
  };
  // A scheme decides, in upper or lower case: "MailTo:" passes, while a bare host name or a file
  // path opens nothing.
  const Case cases[] = {
      {"http://www.kestrane.example", true}, {"ftp://files.kestrane.example/", true},
      {"mailto:noc@kestrane.example", true}, {"MailTo:noc@kestrane.example", true},
      {"www.kestrane.example", false},       {"/usr/bin/xterm", false},
  };
  for (const Case& c : cases) {
    opened_.clear();
    Caption(c.target);
    Click(LinkArea());
    EXPECT_EQ(opened_.size(), c.opened ? 1 : 0) << c.target;
    // The size check above does not end the test, so front() must be kept from an empty list.
    if (c.opened && !opened_.isEmpty()) {
      EXPECT_EQ(opened_.front(), c.target);
    }
  }
}

TEST_F(HyperTextLabelTest, HandCursorOnlyOverTheLink) {
  // The link comes first, so the arrow seen afterwards shows that the cursor was changed back.
  QTest::mouseMove(label_, LinkArea().center());
  EXPECT_EQ(label_->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(label_, NoticeArea().center());
  EXPECT_EQ(label_->cursor().shape(), Qt::ArrowCursor);
}

// Drawn under an application palette whose links are red, as a desktop theme might have them.
TEST_F(HyperTextLabelTest, LinkIsDrawnInBlueAndTheNoticeIsNot) {
  const QPalette before = QApplication::palette();
  QPalette red_links = before;
  red_links.setColor(QPalette::Link, Qt::red);
  QApplication::setPalette(red_links);
  // This label is created while the red palette is in force. The areas used below are measured on
  // label_, which holds the same texts.
  HyperTextLabel themed(&window_);
  themed.SetNoticeAndLink(kNotice, kHost, kAddress);
  const QImage picture = themed.grab().toImage();
  QApplication::setPalette(before);

  // A dense screen gives more pixels than label units: at a ratio of 2, columns 100 to 149 are
  // scanned as 200 to 299. The + 1 below is needed because QRect's right() and bottom() are
  // inclusive.
  const qreal scale = picture.devicePixelRatio();
  const auto blue_pixels = [&](const QRect& area) {
    int count = 0;
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y) {
      for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x) {
        const QColor colour = picture.pixelColor(x, y);
        // Blue must lead both other channels by more than 80, so greys and faintly tinted edges
        // such as (200, 200, 255) do not count.
        count += colour.blue() > colour.red() + 80 && colour.blue() > colour.green() + 80;
      }
    }
    return count;
  };
  EXPECT_GT(blue_pixels(LinkArea()), 20);
  EXPECT_EQ(blue_pixels(NoticeArea()), 0);
}

TEST_F(HyperTextLabelTest, ShowsMarkupLiterallyTakesNoFocusAndFitsItsText) {
  // The "%2" would swallow the link text if the label were filled by chained arg() calls.
  label_->SetNoticeAndLink(QStringLiteral("<b>50%2 & co</b>"), QStringLiteral("a<b"), kAddress);
  QTextDocument shown;
  shown.setHtml(label_->text());
  EXPECT_EQ(shown.toPlainText(), "<b>50%2 & co</b> a<b");

  EXPECT_EQ(label_->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(label_, Qt::LeftButton);
  EXPECT_FALSE(label_->hasFocus());
  // The area helpers rest on this: the label must resize itself when its text changes.
  EXPECT_EQ(label_->size(), label_->sizeHint());
}

}  // namespace
