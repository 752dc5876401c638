// The log view's own input paths when memory runs out: the error is reported, never thrown into
// Qt's event loop, and the log stays as it was.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <string>
#include <vector>

#include "main/logview/log_view.h"
#include "tests/support/allocation_failure.h"

namespace {

TEST(LogViewOutOfMemory, APasteThatCannotBeStoredIsReportedAndChangesNothing) {
  LogView view;
  std::vector<std::string> reported;
  view.SetErrorReport([&](const std::string& message) { reported.push_back(message); });
  view.AppendLine("time,version,count,peer");
  QGuiApplication::clipboard()->setText(QString(2 * 1024 * 1024, QLatin1Char('y')));

  {
    const AllocationFailure failure(1024 * 1024, 0);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_GE(failure.Failed(), 1) << "the paste never asked for the memory";
  }
  EXPECT_EQ(reported, std::vector<std::string>{"Out of memory"});
  EXPECT_EQ(view.WholeText(), QStringLiteral("time,version,count,peer\r\n"));

  QTest::keyClicks(&view, "ok");  // the view goes on working
  EXPECT_EQ(view.WholeText(), QStringLiteral("time,version,count,peer\r\nok"));
}

}  // namespace
