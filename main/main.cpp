/*
 * Starts the application, builds and shows the main window and runs Qt's event loop. An exception
 * before the loop is shown in an error box and makes the exit code 1.
 */
#include <QApplication>
#include <QString>

#include <memory>
#include <string>

#include "main/widgets/application_icon.h"
#include "main/widgets/desktop_services.h"
#include "main/widgets/error_report.h"
#include "main/widgets/maker.h"
#include "main/widgets/qt_text.h"
#include "main/window/form1.h"

namespace {

// An error before the event loop runs, outside the window's own handlers, ends the program.
int ReportStartupError() {
  const std::string text = ErrorBoxText(CurrentExceptionMessage());
  QtDesktopServices().ShowError(QStringLiteral("Application Error"),
                                FromUtf8OrLocaleEncoding(text));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(FromUtf8(kProgramTitle));
  QApplication::setApplicationVersion(FromUtf8(kProgramVersion));
  QApplication::setDesktopFileName(QStringLiteral("kestrane-ambrel"));
  QApplication::setWindowIcon(ApplicationIcon());

  // Declared after the QApplication so that it is destroyed before it: widgets must not outlive
  // the application object.
  std::unique_ptr<TForm1> Form1;
  try {
    Form1 = std::make_unique<TForm1>();
    Form1->show();
  } catch (...) {
    return ReportStartupError();
  }
  return QApplication::exec();
}
