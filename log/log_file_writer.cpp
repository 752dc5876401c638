#include "log/log_file_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "posix/locale_codec.h"
#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace {

// The name the user recognises in a message: relative names are taken from the working folder.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

// The system's messages come in the locale's encoding; the path beside them is UTF-8, and so
// must the whole message be.
std::string SystemTextInUtf8(const std::string& text) {
  try {
    return posix::LocaleCodec::OfCurrentLocale().ToUtf8(text);
  } catch (const std::system_error&) {
    return text;  // an encoding the system cannot convert; the reason is worth more as it is
  }
}

// The system's text for an error as a clause to follow ". ": no closing full stop or line break.
std::string ReasonText(int error) {
  std::string text = SystemTextInUtf8(std::generic_category().message(error));
  const std::size_t last_kept = text.find_last_not_of(" \r\n.");
  text.erase(last_kept == std::string::npos ? 0 : last_kept + 1);
  return text;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  throw std::runtime_error("Cannot create file \"" + FullPath(path) + "\". " + ReasonText(error));
}

posix::UniqueFd OpenForReplacing(const std::string& path) {
  // A name with a NUL in it would silently name a shorter path to the system.
  if (path.find('\0') != std::string::npos) {
    ThrowCannotCreate(path, EINVAL);
  }
  // 0666 lets the umask decide, as for any newly created file.
  posix::UniqueFd fd(posix::RetryOnEintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!fd.Valid()) {
    ThrowCannotCreate(path, errno);
  }
  return fd;
}

}  // namespace

LogFileWriter::LogFileWriter(const std::string& path) : fd_(OpenForReplacing(path)) {}

void LogFileWriter::Write(std::string_view bytes) {
  try {
    posix::WriteAll(fd_.Get(), bytes);
  } catch (const std::system_error&) {
    throw std::runtime_error("Stream write error");
  }
}

void LogFileWriter::Close() {
  // close(2) failing (a network file system flushing late) means the file may lack what was
  // written. After a failed write the writer closes the file on the way out.
  try {
    fd_.Close();
  } catch (const std::system_error&) {
    throw std::runtime_error("Stream write error");
  }
}

void WriteLogFile(const std::string& path, std::string_view bytes) {
  LogFileWriter writer(path);
  writer.Write(bytes);
  writer.Close();
}
