/*
 * Carries out the window's desktop requests with Qt's ready-made boxes, a file dialog built anew
 * for each call, and the desktop's URL handler. The functions share no state, so the returned
 * struct can be copied freely.
 */
#include "main/widgets/desktop_services.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace {

// With a single button, the box makes it both the default and the escape button.
void ShowCriticalBox(const QString& caption, const QString& text) {
  QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok);
}

void ShowInformationBox(const QString& caption, const QString& text) {
  QMessageBox::information(nullptr, caption, text, QMessageBox::Ok);
}

std::optional<QString> RunSaveDialog(const SaveDialogSettings& settings) {
  QFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(settings.Filter);
  dialog.setDefaultSuffix(settings.DefaultExt);
  // In save mode Qt asks about an existing file unless this option is set.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Before the first choice there is no name to preselect.
  if (!settings.FileName.isEmpty()) {
    dialog.selectFile(settings.FileName);
  }
  // An accepted dialog without a selection counts as cancelled too, which keeps constFirst below
  // off an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst();
}

void OpenWithDesktop(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

}  // namespace

DesktopServices QtDesktopServices() {
  return DesktopServices{
      .ShowError = ShowCriticalBox,
      .ShowInformation = ShowInformationBox,
      .ChooseSaveFileName = RunSaveDialog,
      .OpenUrl = OpenWithDesktop,
  };
}
