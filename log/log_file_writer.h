#pragma once

#include <string>
#include <string_view>

#include "posix/unique_fd.h"

// Writes `bytes` to the file named `path` exactly as given (no byte-order mark, nothing added),
// creating the file or replacing the contents of an existing one without asking. Throws
// std::runtime_error with the text the user is shown:
//  - "Cannot create file \"<full path>\". <the system's reason>" when the file cannot be opened
//    for writing; an existing file is then left as it was;
//  - "Stream write error" when writing or closing fails part-way; the file, closed, keeps what
//    was written.
void WriteLogFile(const std::string& path, std::string_view bytes);

// The same for a text handed over in pieces, so a large log is never held twice in memory.
class LogFileWriter {
 public:
  explicit LogFileWriter(const std::string& path);  // "Cannot create file ..."
  void Write(std::string_view bytes);               // "Stream write error"
  void Close();                                     // "Stream write error"

 private:
  posix::UniqueFd fd_;
};
