#include "main/widgets/error_report.h"

#include <exception>
#include <new>

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared as unsigned, so a last byte of a multi-byte character also counts as greater.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}
