#pragma once

#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "posix/locale_codec.h"

// Qt texts from the program's byte strings. Its own texts and file paths are UTF-8.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An error message, which may carry a reason from the system (strerror, system_error::what()):
// that comes in the locale's encoding, LC_MESSAGES text in LC_CTYPE's codeset. Valid UTF-8 is
// taken as it is, anything else as the locale's encoding; Qt's fromLocal8Bit would not do, it
// takes UTF-8 on Linux whatever the locale.
inline QString FromUtf8OrLocaleEncoding(std::string_view text) {
  if (QByteArrayView(text).isValidUtf8()) {
    return FromUtf8(text);
  }
  try {
    return FromUtf8(posix::LocaleCodec::OfCurrentLocale().ToUtf8(text));
  } catch (const std::system_error&) {
    return FromUtf8(text);  // an encoding the system cannot convert: U+FFFD for what is not UTF-8
  }
}

// A count with its digits grouped as the user's locale groups them: "12,345" or "12.345".
inline QString GroupedNumber(std::uint64_t number) {
  return QLocale().toString(static_cast<qulonglong>(number));
}
inline std::string GroupedNumberUtf8(std::uint64_t number) {
  return GroupedNumber(number).toStdString();
}
