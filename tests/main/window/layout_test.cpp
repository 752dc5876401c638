/*
 * Pins down how the main window looks and behaves when shown: captions, pixel geometry, the menu
 * tree, the Tab order and what a resize changes. Each test gets its window from the fixture's
 * ShowWindow() and waits until it is exposed or active before judging it, since geometry and focus
 * settle only then. Heights below the log view are written relative to the status line's own
 * height, which is measured at run time, while the other parts use fixed numbers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "main/logview/log_view.h"
#include "main/widgets/hyper_text_label.h"
#include "main/widgets/spin_edit.h"
#include "main/window/capture_status_line.h"
#include "window_fixture.h"

namespace {

using WindowLayoutTest = WindowTest;

// Converts to std::string so that a failed comparison prints readable text.
std::string Text(const QString& text) {
  return text.toStdString();
}

TEST_F(WindowLayoutTest, ComponentsCaptionsBoundsAndMenuAsDesigned) {
  TForm1& form = ShowWindow();
  // ASSERT rather than EXPECT: without an exposed window the geometry checks below would only
  // report sizes from before the layout ran.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  EXPECT_EQ(Text(form.windowTitle()), "Kestrane Ambrel");
  // The designed client area, taller by the status line under the log.
  const int status = form.StatusLine1->height();
  // The height goes into the sums below, so a collapsed status line of height 0 would otherwise
  // still add up.
  EXPECT_GT(status, 0);
  // 427 is the sum of the fixed parts: 65 for Panel1, 341 for Memo1 and 21 for Panel2.
  EXPECT_EQ(form.centralWidget()->size(), QSize(596, 427 + status));
  // QWIDGETSIZE_MAX is Qt's default limit, so this holds only while nobody has set a maximum or
  // fixed size on the window.
  EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "sizeable";

  // The panels at top and bottom, the log view and the status line between them.
  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 596, 65));
  EXPECT_EQ(form.Memo1->geometry(), QRect(0, 65, 596, 341));
  // 406 is 65 + 341, the lower edge of the log view; Panel2 then starts one status line height
  // further down.
  EXPECT_EQ(form.StatusLine1->geometry(), QRect(0, 406, 596, status));
  EXPECT_EQ(form.Panel2->geometry(), QRect(0, 406 + status, 596, 21));
  EXPECT_EQ(form.Panel1->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(form.Panel2->frameShape(), QFrame::NoFrame);

  // The top row.
  const QList<QWidget*> top_row = {form.Label4,      form.ComboBox1, form.Label3,
                                   form.JvSpinEdit1, form.Button1,   form.CheckBox2};
  // Positions in Qt are relative to the parent, so the coordinates below mean what they say only
  // if these controls sit directly in Panel1.
  for (QWidget* control : top_row) {
    EXPECT_EQ(control->parentWidget(), form.Panel1) << control->metaObject()->className();
  }
  EXPECT_EQ(Text(form.Label4->text()), "Local IP:");
  EXPECT_EQ(form.Label4->pos(), QPoint(8, 15));
  EXPECT_EQ(form.ComboBox1->geometry(), QRect(80, 12, 145, 21));
  EXPECT_FALSE(form.ComboBox1->isEditable()) << "a drop-down list";
  EXPECT_EQ(Text(form.Label3->text()), "Port:");
  EXPECT_EQ(form.Label3->pos(), QPoint(240, 15));
  EXPECT_EQ(form.JvSpinEdit1->geometry(), QRect(288, 12, 73, 21));
  EXPECT_EQ(form.JvSpinEdit1->Value(), 2048);
  EXPECT_EQ(form.Button1->geometry(), QRect(375, 12, 75, 21));
  EXPECT_EQ(Text(form.Button1->text()), "Start");
  EXPECT_FALSE(form.Button1->isDefault());
  EXPECT_FALSE(form.Button1->autoDefault());
  EXPECT_EQ(Text(form.CheckBox2->text()), "Show Flow Data instead of packet data");
  EXPECT_EQ(form.CheckBox2->pos(), QPoint(8, 39));
  EXPECT_EQ(form.CheckBox2->height(), 17);
  // Height is exact but width has only a lower bound: a wider font may need more than 217 pixels,
  // and the next check demands room for the whole caption whatever the font.
  EXPECT_GE(form.CheckBox2->width(), 217);
  EXPECT_GE(form.CheckBox2->width(), form.CheckBox2->sizeHint().width()) << "caption cut short";
  EXPECT_FALSE(form.CheckBox2->isChecked());
  // No capture has been started yet, so there is no server object.
  EXPECT_EQ(form.UDPServer, nullptr);

  // The status bar.
  EXPECT_EQ(form.JvHTLabel1->parentWidget(), form.Panel2);
  EXPECT_EQ(form.JvHTLabel1->pos(), QPoint(8, 4));
  EXPECT_TRUE(form.JvHTLabel1->text().startsWith(
      "Made by Kestrane Software <a href=\"http://www.kestrane.example\""))
      << Text(form.JvHTLabel1->text());

  // The menu: access keys on every first letter, no shortcuts.
  EXPECT_EQ(form.MainMenu1, form.menuBar());
  // Compares action pointers in order, so a menu that is added, missing or moved fails here even
  // if its caption is right.
  EXPECT_EQ(form.MainMenu1->actions(),
            (QList<QAction*>{form.File1->menuAction(), form.Edit1->menuAction(),
                             form.View1->menuAction(), form.Help1->menuAction()}));
  EXPECT_EQ(Text(form.File1->title()), "&File");
  EXPECT_EQ(form.File1->actions(),
            (QList<QAction*>{form.SaveLog1, form.WatchPortInUse1, form.N1, form.Exit1}));
  EXPECT_EQ(Text(form.SaveLog1->text()), "&Save Log...");
  EXPECT_EQ(Text(form.WatchPortInUse1->text()), "&Watch Port in Use...");
  EXPECT_TRUE(form.N1->isSeparator());
  EXPECT_EQ(Text(form.Exit1->text()), "&Exit");
  EXPECT_EQ(Text(form.View1->title()), "&View");
  EXPECT_EQ(form.View1->actions(), (QList<QAction*>{form.Exporters1, form.FollowNewLines1}));
  EXPECT_EQ(Text(form.Exporters1->text()), "&Exporters...");
  EXPECT_EQ(Text(form.FollowNewLines1->text()), "&Follow New Lines");
  EXPECT_TRUE(form.FollowNewLines1->isChecked());
  EXPECT_EQ(form.FollowNewLines1->shortcut(), QKeySequence(Qt::Key_ScrollLock));
  EXPECT_EQ(Text(form.Edit1->title()), "&Edit");
  // The entries below are read by index, so a different size has to end the test first. Index 2 is
  // not compared; Find1 comes after it at index 3.
  ASSERT_EQ(form.Edit1->actions().size(), 6);
  EXPECT_EQ(form.Edit1->actions()[0], form.Copy1);
  EXPECT_EQ(form.Edit1->actions()[1], form.SelectAll1);
  EXPECT_EQ(form.Edit1->actions()[3], form.Find1);
  EXPECT_EQ(form.Find1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(form.FindNext1->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(form.FindPrevious1->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  EXPECT_EQ(Text(form.Help1->title()), "&Help");
  EXPECT_EQ(form.Help1->actions(),
            (QList<QAction*>{form.OnlineHelp1, form.DiagnoseReception1, form.N2, form.About1}));
  EXPECT_EQ(Text(form.OnlineHelp1->text()), "&Online Help...");
  EXPECT_EQ(Text(form.DiagnoseReception1->text()), "&Diagnose Reception...");
  EXPECT_TRUE(form.N2->isSeparator());
  EXPECT_EQ(Text(form.About1->text()), "&About...");
  // Items with a key of their own, such as FollowNewLines1 and Find1, are left out of this list.
  for (QAction* item : {form.SaveLog1, form.Exit1, form.OnlineHelp1, form.About1, form.Exporters1,
                        form.DiagnoseReception1}) {
    EXPECT_TRUE(item->shortcut().isEmpty()) << Text(item->text());
  }

  // The icon at each of its sizes.
  const QList<QSize> icon_sizes = form.windowIcon().availableSizes();
  // Looks for each size in the list instead of comparing the whole list, so an icon may carry
  // further sizes.
  for (const int size : {16, 32, 48}) {
    EXPECT_TRUE(icon_sizes.contains(QSize(size, size))) << size;
  }
}

TEST_F(WindowLayoutTest, FirstShowCentresTheWindowOnTheScreen) {
  TForm1& form = ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The available geometry leaves out task bars and the like, so the centre can differ from that
  // of the full screen.
  const QPoint screen_centre = form.screen()->availableGeometry().center();
  // The frame geometry includes the title bar and borders; the client area alone would have a
  // centre further down.
  const QPoint window_centre = form.frameGeometry().center();
  // Manhattan length adds the horizontal and vertical distance, so being one pixel off in both
  // directions, as integer halving can cause, still passes.
  EXPECT_LE((screen_centre - window_centre).manhattanLength(), 2)
      << "window centre " << window_centre.x() << "," << window_centre.y();
}

TEST_F(WindowLayoutTest, TabMovesThroughTheControlsInOrderAndBack) {
  TForm1& form = ShowWindow();
  // Qt reports a focus widget only for the active window, so being exposed is not enough for this
  // test.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.ComboBox1->setFocus();
  // ComboBox1 stands at both ends, so the last check proves that Tab wraps round. Memo1 in the
  // middle also proves that the log view passes Tab on instead of keeping it.
  const QList<QWidget*> order = {form.ComboBox1, form.JvSpinEdit1, form.Button1,
                                 form.CheckBox2, form.Memo1,       form.ComboBox1};
  for (QWidget* expected : order) {
    QWidget* const focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // A compound control may hand the focus to a child widget, so focus anywhere inside the
    // expected control counts.
    EXPECT_TRUE(focused == expected || expected->isAncestorOf(focused))
        << "focus on " << focused->metaObject()->className() << ", expected "
        << expected->metaObject()->className();
    // The key goes to the widget that really has the focus, and only after the check, so each
    // round verifies the result of the previous Tab.
    QTest::keyClick(focused, Qt::Key_Tab);
  }
}

TEST_F(WindowLayoutTest, ResizingChangesOnlyTheLogView) {
  TForm1& form = ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect combo = form.ComboBox1->geometry();
  form.resize(form.width() + 200, form.height() + 150);
  // A resize can take effect later, through the window system, so the test polls for the new
  // width: 596 + 200 = 796.
  ASSERT_TRUE(WaitUntil([&] { return form.centralWidget()->width() == 796; }));
  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 796, 65));
  // The log view takes all the extra height, 341 + 150 = 491, so Panel2 moves down from 406 to 65
  // + 491 = 556, plus the status line, at its old height of 21.
  EXPECT_EQ(form.Memo1->geometry(), QRect(0, 65, 796, 491));
  EXPECT_EQ(form.Panel2->geometry(), QRect(0, 556 + form.StatusLine1->height(), 796, 21));
  EXPECT_EQ(form.ComboBox1->geometry(), combo);
}

}  // namespace
