// The menu commands.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <string_view>

#include "main/form1.h"
#include "main/log_file_writer.h"
#include "main/log_view.h"
#include "main/maker.h"

void TForm1::Exit1Click() {
  close();
}

// A cancelled dialog changes nothing and writes no file.
void TForm1::Button2Click() {
  const std::optional<QString> chosen = dependencies_.desktop.ChooseSaveFileName(SaveDialog1);
  if (!chosen) {
    return;
  }
  // Kept before the file is written, so the dialog's name stays the chosen one even if writing
  // fails.
  SaveDialog1.FileName = *chosen;
  const QByteArray text = Memo1->WholeText().toLocal8Bit();
  // The view borrows the bytes of text, which must live until the call returns.
  WriteLogFile(QFile::encodeName(*chosen).toStdString(),
               std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void TForm1::About1Click() {
  QString text = QString::fromStdString(AboutText());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // the box breaks lines at "\n"
  dependencies_.desktop.ShowInformation(QStringLiteral("Information"), text);
}

void TForm1::OnlineHelp1Click() {
  dependencies_.desktop.OpenUrl(QString::fromStdString(OnlineHelpAddress()));
}
