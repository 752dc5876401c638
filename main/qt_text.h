#pragma once

#include <QString>

#include <string_view>

// Qt texts from the program's byte strings: its own texts are UTF-8; the system's messages and
// file paths are in the locale's 8-bit encoding.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString FromLocal8Bit(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
