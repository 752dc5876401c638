#pragma once

#include <string>
#include <string_view>

// The program's name and version, and how it names its maker in the About box, the status bar
// and the Online Help command.
inline constexpr std::string_view kProgramTitle = "Kestrane Ambrel";
inline constexpr std::string_view kProgramVersion = "2.0";
inline constexpr std::string_view kMakerHost = "www.kestrane.example";
inline constexpr std::string_view kMakerNotice = "Made by Kestrane Software";

// "http://" and the maker's host: no path, no closing "/".
std::string MakerAddress();
// The maker's tools page.
std::string OnlineHelpAddress();
// Name and version, the maker's notice and address, one per line, joined by CR LF with no break
// after the last.
std::string AboutText();
