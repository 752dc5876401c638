#pragma once

#include <string>
#include <string_view>

// Writes `bytes` to the file named `path` exactly as given (no byte-order mark, nothing added),
// creating the file or replacing the contents of an existing one without asking. Throws
// std::runtime_error with the text the user is shown:
//  - "Cannot create file \"<full path>\". <the system's reason>" when the file cannot be opened
//    for writing; an existing file is then left as it was;
//  - "Stream write error" when writing or closing fails part-way; the file, closed, keeps what
//    was written.
void WriteLogFile(const std::string& path, std::string_view bytes);
