// The menu commands.
#include <QFile>
#include <QString>

#include <optional>
#include <string>

#include <QLineEdit>

#include "log/log_file_writer.h"
#include "main/logview/find_dialog.h"
#include "main/logview/log_view.h"
#include "main/widgets/maker.h"
#include "main/window/form1.h"
#include "posix/locale_codec.h"

void TForm1::Exit1Click() {
  close();
}

void TForm1::Button2Click() {
  const std::optional<QString> chosen = dependencies_.desktop.ChooseSaveFileName(SaveDialog1);
  if (!chosen) {
    return;
  }
  SaveDialog1.FileName = *chosen;
  // The file is in the locale's 8-bit encoding, as other text tools of the user read it; Qt's
  // own 8-bit conversion is UTF-8 whatever the locale. The log may be large: it is written in
  // pieces that end at line breaks, so no character is cut and the log is never held twice.
  const posix::LocaleCodec codec = posix::LocaleCodec::OfCurrentLocale();
  LogFileWriter file(QFile::encodeName(*chosen).toStdString());
  Memo1->ForEachUtf8Piece([&](std::string_view piece) {
    if (codec.PassesUnchanged()) {
      file.Write(piece);
    } else {
      file.Write(codec.FromUtf8(piece));
    }
  });
  file.Close();
}

void TForm1::Find1Click() {
  FindDialog1->show();
  FindDialog1->raise();
  FindDialog1->activateWindow();
  FindDialog1->PatternEdit()->setFocus();
  FindDialog1->PatternEdit()->selectAll();
}

void TForm1::FollowNewLines1Click() {
  Memo1->SetFollowing(FollowNewLines1->isChecked());
}

void TForm1::About1Click() {
  QString text = QString::fromStdString(AboutText());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // the box breaks lines at "\n"
  dependencies_.desktop.ShowInformation(QStringLiteral("Information"), text);
}

void TForm1::OnlineHelp1Click() {
  dependencies_.desktop.OpenUrl(QString::fromStdString(OnlineHelpAddress()));
}
