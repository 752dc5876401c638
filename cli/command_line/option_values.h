#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line/options.h"

// Conversions of option texts to values, each throwing std::invalid_argument with a message that
// names the option and says what it accepts.
namespace cli {

// A decimal number min..max: no sign, blanks, base prefixes or trailing characters.
std::uint64_t UnsignedOption(std::string_view option, std::string_view text, std::uint64_t min,
                             std::uint64_t max);
std::uint16_t PortOption(std::string_view option, std::string_view text);
// A socket buffer size: a whole number of bytes, or of KiB, MiB or GiB with the suffix K, M or G
// in either case, from 4K to 1G.
int BufferBytesOption(std::string_view option, std::string_view text);
// A finite decimal number above zero.
double PositiveSecondsOption(std::string_view option, std::string_view text);
// A finite decimal number of zero or more.
double RateOption(std::string_view option, std::string_view text);
double PercentOption(std::string_view option, std::string_view text);  // 0 to 100
// A dotted quad (four decimal numbers 0..255, no leading zeros).
std::string Ipv4Option(std::string_view option, std::string_view text);
// "0.0.0.0" or one of the machine's IPv4 addresses.
std::string BindOption(std::string_view option, std::string_view text,
                       std::span<const std::string> local_ipv4_addresses);
// ADDRESS:PORT
Endpoint EndpointOption(std::string_view option, std::string_view text);
// [ADDRESS:]PORT; a lone port listens on 127.0.0.1 only, so nothing is served to other machines
// unless asked for.
Endpoint ListenEndpointOption(std::string_view option, std::string_view text,
                              std::span<const std::string> local_ipv4_addresses);

// HOST:PORT[,from=ADDRESS[/LENGTH]]: HOST a host name, an IPv4 address or an IPv6 address in
// brackets ("[2001:db8::1]:2055"). The name is only checked for its form here.
ForwardTarget ForwardOption(std::string_view option, std::string_view text);

}  // namespace cli
