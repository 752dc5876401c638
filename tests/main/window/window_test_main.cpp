#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

#include "tests/support/temporary_home.h"

int main(int argc, char** argv) {
  // Also when the test list is read at build time, where no display may be at hand.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Before Qt reads the environment: the window's tests never touch the real home.
  const TemporaryHome home;
  QApplication application(argc, argv);
  // Closing a test's window must not end the application the next test runs in.
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
