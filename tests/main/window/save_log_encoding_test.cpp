#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <locale.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "main/logview/log_view.h"
#include "posix/locale_codec.h"
#include "tests/support/test_locale.h"
#include "window_fixture.h"

namespace {

using WindowSaveLogEncodingTest = WindowTest;

// The log is saved in the encoding of the LC_CTYPE in force, here set for this thread only.
TEST_F(WindowSaveLogEncodingTest, WritesWhatTheUserTypedInTheLocalesEncoding) {
  struct Case {
    const char* locale;
    std::string saved;
  };
  const Case cases[] = {
      {"C", "M\xC3\xA4rz \xE2\x82\xAC \xC3\xA4\r\n"},  // plain C keeps every character
      {"de_DE.ISO-8859-1", "M\xE4rz ? \xE4\r\n"},      // no euro sign in Latin-1
      {"ru_RU.KOI8-R", "M?rz ? ?\r\n"},                // nor "ä" in KOI8-R
  };
  TForm1& form = ShowWindow();
  form.Memo1->setFocus();
  // QTest::keyClicks knows ASCII keys only: each character goes as a key carrying its text.
  for (const QChar typed : QString::fromUtf8("M\xC3\xA4rz \xE2\x82\xAC \xC3\xA4")) {
    QTest::sendKeyEvent(QTest::Click, form.Memo1, Qt::Key_unknown, QString(typed), Qt::NoModifier);
  }
  QTest::keyClick(form.Memo1, Qt::Key_Return);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const NamedLocale locale(c.locale);
    if (!locale.Installed()) {
      SKIP_FOR_MISSING_LOCALE() << "the locale " << c.locale << " is not installed";
    }
    const QString path = TempPath(QString::fromUtf8(c.locale) + ".txt");
    desktop_.save_answer = path;
    {
      const UsingLocale using_it(locale);
      form.SaveLog1->trigger();
    }
    EXPECT_EQ(ReadFileBytes(path), c.saved);
    EXPECT_TRUE(desktop_.errors.empty());
  }
}

// The system's reason for a failure, in a UTF-8 locale of the given language; its closing full
// stop left off, as the message has it.
std::string ReasonInUtf8(const char* utf8_locale, int error) {
  const NamedLocale locale(utf8_locale);
  if (!locale.Installed()) {
    return {};
  }
  std::string reason = [&] {
    const UsingLocale using_it(locale);
    return std::generic_category().message(error);
  }();
  while (reason.ends_with('.')) {
    reason.pop_back();
  }
  return reason;
}

// The path is UTF-8 and the system's reason comes in the locale's encoding: the box shows both.
TEST_F(WindowSaveLogEncodingTest, ACannotCreateMessageShowsTheReasonAndAPathBeyondAscii) {
  const std::string reason = ReasonInUtf8("ru_RU.UTF-8", ENOENT);
  const NamedLocale koi8("ru_RU.KOI8-R");
  if (!koi8.Installed() || reason.empty() || posix::IsAscii(reason)) {
    SKIP_FOR_MISSING_LOCALE() << "no Russian locales or no Russian system messages on this machine";
  }
  TForm1& form = ShowWindow();
  const QString path = TempPath(QString::fromUtf8("M\xC3\xA4rz/log.txt"));  // no such folder
  desktop_.save_answer = path;
  {
    const UsingLocale using_it(koi8);
    form.SaveLog1->trigger();
  }
  const QString expected =
      "Cannot create file \"" + path + "\". " + QString::fromStdString(reason) + ".";
  EXPECT_EQ(desktop_.errors, (std::vector<ShownMessage>{{"Kestrane Ambrel", expected}}));
}

}  // namespace
