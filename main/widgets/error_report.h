#pragma once

#include <string>
#include <string_view>

// The text of an error box: the message, with "." added when the code of its last character is
// greater than that of ".", so a message that already ends in "." or "!" is shown as it is.
std::string ErrorBoxText(std::string_view message);

// The message of the exception being handled; call it only inside a catch block.
std::string CurrentExceptionMessage();
