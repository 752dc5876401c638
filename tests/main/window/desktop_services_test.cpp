/*
 * Opens the real Qt message boxes and save dialog of QtDesktopServices and works them as a user
 * would. The calls under test are expected to come back once the dialog is closed, so a test
 * cannot act after them in plain sequence. WithModal therefore takes two callbacks: one makes the
 * call, the other runs from a timer inside the dialog's own event loop, checks the dialog and
 * closes it. What the call returned is checked after WithModal has come back.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

#include "main/widgets/desktop_services.h"
#include "window_fixture.h"

namespace {

// Opens a modal dialog with open(), hands it to act() once it is up, and closes every modal
// dialog still open after a time limit, so that a dialog that does not close fails the test
// instead of hanging it.
template <typename Dialog>
void WithModal(const std::function<void()>& open, const std::function<void(Dialog*)>& act) {
  // Latches the first hit: the dialog may still be up at the next 10 ms tick, or act() may run
  // events itself, and a second act() would repeat its checks and its closing.
  bool acted = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && !acted && dialog->isVisible()) {
      acted = true;
      act(dialog);
    }
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "a modal dialog stayed open";
    // Rejecting the top dialog can uncover another below it, so the active one is asked for again
    // until none is left.
    while (auto* open_dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      open_dialog->reject();
      QApplication::processEvents();
    }
  });
  // Both timers have to run before open(), which holds this thread until the dialog closes. They
  // end with this function, so their callbacks never outlive the locals they capture.
  poll.start();
  watchdog.start(5000);
  open();
  EXPECT_TRUE(acted) << "no dialog came up";
}

struct BoxCase {
  const char* name;
  std::function<void(QMessageBox*)> close;
};

TEST(QtDesktopServices, BoxesHaveOneOkButtonThatEnterEscAndAClickPress) {
  const BoxCase closers[] = {
      {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
      {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }},
      {"click", [](QMessageBox* box) { box->buttons().constFirst()->click(); }},
  };
  const DesktopServices desktop = QtDesktopServices();
  for (const BoxCase& closer : closers) {
    for (const bool error : {false, true}) {
      WithModal<QMessageBox>(
          [&] {
            const auto show = error ? desktop.ShowError : desktop.ShowInformation;
            show(QStringLiteral("Caption"), QStringLiteral("line 1\nline 2"));
          },
          [&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
            EXPECT_EQ(box->text(), QStringLiteral("line 1\nline 2"));
            EXPECT_EQ(box->icon(), error ? QMessageBox::Critical : QMessageBox::Information);
            // A failed ASSERT leaves just this callback, not the test: the box then stays up until
            // the watchdog closes it.
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);
            closer.close(box);
          });
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << closer.name << " left the box open";
    }
  }
}

TEST(QtDesktopServices, SaveDialogOffersTextFilesAndReplacesWithoutAsking) {
  QTemporaryDir folder;
  const QString existing = folder.filePath("old.txt");
  // The file has to exist, or a dialog that asks before overwriting would have nothing to ask
  // about.
  WriteFileBytes(existing, "previous");
  SaveDialogSettings settings;
  settings.FileName = existing;
  const DesktopServices desktop = QtDesktopServices();

  std::optional<QString> chosen;
  WithModal<QFileDialog>([&] { chosen = desktop.ChooseSaveFileName(settings); },
                         [&](QFileDialog* dialog) {
                           EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                           EXPECT_EQ(dialog->nameFilters(), QStringList{"Textfiles (*.txt)"});
                           EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
                           EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                           EXPECT_EQ(dialog->selectedFiles(), QStringList{existing});
                           // QFileDialog keeps its accept() protected; through the base class it
                           // can be called, and as a virtual it still runs the file dialog's
                           // version.
                           static_cast<QDialog*>(dialog)->accept();  // as the Save button does
                         });
  EXPECT_EQ(chosen, existing);

  // chosen still holds the path of the first round, so an empty result proves that cancelling
  // returned nothing.
  WithModal<QFileDialog>([&] { chosen = desktop.ChooseSaveFileName(settings); },
                         [](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
