/*
 * Joins the header's constants into addresses and the About text; both other functions build on
 * MakerAddress, so a changed host reaches them.
 */
#include "main/widgets/maker.h"

std::string MakerAddress() {
  return "http://" + std::string(kMakerHost);
}

std::string OnlineHelpAddress() {
  return MakerAddress() + "/tools";
}

std::string AboutText() {
  constexpr std::string_view kLineBreak = "\r\n";
  std::string text(kProgramTitle);
  text += ' ';
  text += kProgramVersion;
  text += kLineBreak;
  text += kMakerNotice;
  text += kLineBreak;
  text += MakerAddress();
  return text;
}
