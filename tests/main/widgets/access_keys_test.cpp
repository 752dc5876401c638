/*
 * Checks how menu captions get the "&" that marks their access key, first on plain lists and then
 * on a live menu bar. The table test hands whole lists to WithAccessKeys and compares the results.
 * The fixture builds a small menu tree, runs AssignAccessKeys over it, and its tests read the
 * marked texts back or press Alt with a letter.
 */
#include "main/widgets/access_keys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QtTest/QTest>

#include "tests/main/widgets/qstring_printer.h"

namespace {

TEST(WithAccessKeys, EachCaptionTakesItsFirstFreeLetterOrDigit) {
  struct Case {
    const char* what;
    QStringList captions;
    QStringList marked;
  };
  // In the conflicts row "Save" takes S, so "Set" falls to E and "Sat" to A; "Sea" then finds all
  // its letters taken and stays unmarked, while "Seal" still gets L. A literal "&" is doubled,
  // because Qt would otherwise read it as a mark.
  const Case cases[] = {
      {"menu bar", {"File", "Help"}, {"&File", "&Help"}},
      {"File menu", {"Save Log...", "-", "Exit"}, {"&Save Log...", "-", "&Exit"}},
      {"Help menu", {"Online Help...", "-", "About..."}, {"&Online Help...", "-", "&About..."}},
      {"conflicts",
       {"Save", "Set", "Sat", "Sea", "Seal"},
       {"&Save", "S&et", "S&at", "Sea", "Sea&l"}},
      {"either case", {"save", "Stop", "sTART"}, {"&save", "S&top", "sT&ART"}},
      {"digits", {"1st", "10th", "...2"}, {"&1st", "1&0th", "...&2"}},
      {"only A-Z and 0-9", {"Über", "-x-", "##"}, {"Ü&ber", "-&x-", "##"}},
      {"none free", {"Ab", "BA", "ab"}, {"&Ab", "&BA", "ab"}},
      {"ampersand", {"Save & Exit", "&"}, {"&Save && Exit", "&&"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithAccessKeys(c.captions), c.marked) << c.what;
  }
}

// The program's menu: each menu's items are numbered apart from the bar's titles and from
// each other menu's items.
class AssignAccessKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    QMenuBar* bar = window_.menuBar();
    file_ = bar->addMenu("File");
    file_->addAction("Save Log...");
    file_->addSeparator();
    QMenu* recent = file_->addMenu("Recent");
    recent->addAction("Earlier");
    file_->addAction("Exit");
    help_ = bar->addMenu("Help");
    help_->addAction("Online Help...");
    help_->addSeparator();
    help_->addAction("About...");
    AssignAccessKeys(bar);
  }

  static QStringList Captions(const QWidget* widget) {
    QStringList captions;
    for (const QAction* action : widget->actions()) {
      // A separator reads as "-", as in the caption lists above, so one comparison also checks
      // order and position.
      captions += action->isSeparator() ? "-" : action->text();
    }
    return captions;
  }

  QMainWindow window_;
  QMenu* file_ = nullptr;
  QMenu* help_ = nullptr;
};

TEST_F(AssignAccessKeysTest, MarksTitlesItemsAndSubmenus) {
  EXPECT_EQ(Captions(window_.menuBar()), (QStringList{"&File", "&Help"}));
  EXPECT_EQ(Captions(file_), (QStringList{"&Save Log...", "-", "&Recent", "&Exit"}));
  // Index 2 is Recent, after Save Log and the separator. "Earlier" gets E although "Exit" in the
  // parent menu has it too.
  EXPECT_EQ(Captions(file_->actions()[2]->menu()), QStringList{"&Earlier"});
  EXPECT_EQ(Captions(help_), (QStringList{"&Online Help...", "-", "&About..."}));
}

TEST_F(AssignAccessKeysTest, AltAndTheKeyOpensTheMenu) {
  window_.show();
  QApplication::setActiveWindow(&window_);
  // Qt matches a menu's Alt key against the active window, so activation has to come first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));

  QTest::keyClick(&window_, Qt::Key_H, Qt::AltModifier);
  EXPECT_EQ(QApplication::activePopupWidget(), help_);
  help_->close();
}

}  // namespace
