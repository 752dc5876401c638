/*
 * Checks the typed text of single option values and converts them to numbers, addresses and
 * endpoints. The functions take the option's name along with its text, and a bad value ends in
 * Refuse, which throws std::invalid_argument with a message for the user. The compound forms are
 * split first, and their parts then go through the simpler functions, so a port obeys the same
 * rules wherever it appears.
 */
#include "cli/command_line/option_values.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "capture/ip_udp/ipv4_text.h"

namespace cli {
namespace {

// About 31 years: any longer wait is a typing error, and time points stay far from overflow.
constexpr std::int64_t kMostSeconds = 1'000'000'000;

// Builds messages such as "--port 0: out of range, use 1 to 65535". It does not return, so code
// after a call may rely on the value having passed.
[[noreturn]] void Refuse(std::string_view option, std::string_view text, std::string_view wants) {
  throw std::invalid_argument(std::string(option) + " " + std::string(text) + ": " +
                              std::string(wants));
}

std::string AddressList(std::span<const std::string> addresses) {
  std::string list;
  for (const std::string& address : addresses) {
    list += list.empty() ? "" : ", ";
    list += address;
  }
  return list;
}

// The fixed format does not take exponents: "1e3" stops at the e and is refused. from_chars
// ignores the locale, so the decimal sign is a point everywhere. It does accept "inf" and "nan",
// which is why isfinite is asked too.
double DecimalNumber(std::string_view option, std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    Refuse(option, text, "wants a decimal number");
  }
  return value;
}

// Letters, digits, hyphens and dots: a host name as resolvers take it, nothing a resolver or a
// message could read as more.
bool HostNameText(std::string_view text) {
  return !text.empty() && text.size() <= 253 && text.front() != '-' && text.front() != '.' &&
         std::ranges::all_of(text, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
         });
}

constexpr const char* kForwardForm =
    "wants HOST:PORT or HOST:PORT,from=ADDRESS[/LENGTH], such as 192.0.2.1:2055 or "
    "[2001:db8::1]:2055";

}  // namespace

std::uint64_t UnsignedOption(std::string_view option, std::string_view text, std::uint64_t min,
                             std::uint64_t max) {
  const std::string range = std::to_string(min) + " to " + std::to_string(max);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Tested first so that a number too large for 64 bits gets the range message. "-1" is no
  // unsigned number to from_chars and gets the whole-number message below.
  if (error == std::errc::result_out_of_range) {
    Refuse(option, text, "out of range, use " + range);
  }
  if (text.empty() || error != std::errc() || stop != end) {
    Refuse(option, text, "wants a whole number, " + range);
  }
  if (value < min || value > max) {
    Refuse(option, text, "out of range, use " + range);
  }
  return value;
}

// Accepts plain bytes or a K, M or G suffix in either case. "64M" gives unit 1048576 and digits
// "64", hence 67108864.
int BufferBytesOption(std::string_view option, std::string_view text) {
  constexpr std::uint64_t kLeast = 4 * 1024;
  // The kernel keeps twice the size in an int: it grants 1G less one byte.
  constexpr std::uint64_t kMost = 1024 * 1024 * 1024;
  constexpr std::string_view kWants = "wants bytes from 4096 to 1073741824, or 4K to 1G";
  std::uint64_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K':
      case 'k':
        unit = 1024;
        break;
      case 'M':
      case 'm':
        unit = 1024 * 1024;
        break;
      case 'G':
      case 'g':
        unit = 1024 * 1024 * 1024;
        break;
      default:
        break;
    }
    digits.remove_suffix(unit == 1 ? 0 : 1);
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // Comparing with kMost / unit before multiplying keeps the product from overflowing: "2G" fails
  // as 2 > 1. A lone "K" leaves no digits and is refused as well.
  if (digits.empty() || error != std::errc() || stop != end || value > kMost / unit ||
      value * unit < kLeast) {
    Refuse(option, text, kWants);
  }
  return static_cast<int>(value * unit);
}

std::uint16_t PortOption(std::string_view option, std::string_view text) {
  return static_cast<std::uint16_t>(UnsignedOption(option, text, 1, 65535));
}

double PositiveSecondsOption(std::string_view option, std::string_view text) {
  const double value = DecimalNumber(option, text);
  // Zero is refused here, whereas RateOption lets it through because send takes a rate of 0 as "as
  // fast as possible".
  if (value <= 0) {
    Refuse(option, text, "wants a number of seconds above 0");
  }
  if (value > kMostSeconds) {
    Refuse(option, text, "wants at most " + std::to_string(kMostSeconds) + " seconds");
  }
  return value;
}

double RateOption(std::string_view option, std::string_view text) {
  const double value = DecimalNumber(option, text);
  if (value < 0) {
    Refuse(option, text, "wants a rate of 0 or more per second");
  }
  return value;
}

double PercentOption(std::string_view option, std::string_view text) {
  const double value = DecimalNumber(option, text);
  if (value < 0 || value > 100) {
    Refuse(option, text, "wants a percentage from 0 to 100");
  }
  return value;
}

std::string Ipv4Option(std::string_view option, std::string_view text) {
  if (!capture::ParseDottedQuad(std::string(text))) {
    Refuse(option, text, "wants an IPv4 address such as 192.0.2.1");
  }
  return std::string(text);
}

std::string BindOption(std::string_view option, std::string_view text,
                       std::span<const std::string> local_ipv4_addresses) {
  std::string address = Ipv4Option(option, text);
  // Compares texts, not binary addresses, so the address must be spelled as in the given list.
  if (address != kAnyAddress &&
      std::ranges::find(local_ipv4_addresses, address) == local_ipv4_addresses.end()) {
    Refuse(option, text,
           "not an IPv4 address of this machine (use 0.0.0.0 or one of: " +
               AddressList(local_ipv4_addresses) + ")");
  }
  return address;
}

Endpoint EndpointOption(std::string_view option, std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    Refuse(option, text, "wants ADDRESS:PORT such as 192.0.2.1:2055");
  }
  return Endpoint{Ipv4Option(option, text.substr(0, colon)),
                  PortOption(option, text.substr(colon + 1))};
}

ForwardTarget ForwardOption(std::string_view option, std::string_view text) {
  ForwardTarget target;
  target.text = std::string(text);
  // The filter is cut off before the search for the port's colon, since an IPv6 network such as
  // 2001:db8::/32 has colons of its own. Without a comma, substr takes the whole text as
  // destination.
  const std::size_t comma = text.find(',');
  const std::string_view destination = text.substr(0, comma);
  if (comma != std::string_view::npos) {
    constexpr std::string_view kFrom = "from=";
    const std::string_view filter = text.substr(comma + 1);
    if (!filter.starts_with(kFrom)) {
      Refuse(option, text, kForwardForm);
    }
    target.from = AddressPrefix::FromText(filter.substr(kFrom.size()));
    if (!target.from) {
      Refuse(option, text,
             "from= wants an address or a network such as 192.0.2.1, 10.0.0.0/8 or 2001:db8::/32");
    }
  }
  const std::size_t colon = destination.rfind(':');
  if (colon == std::string_view::npos) {
    Refuse(option, text, kForwardForm);
  }
  std::string_view host = destination.substr(0, colon);
  // Brackets are for IPv6 only and are not kept in target.host. An IPv6 address without them fails
  // in HostNameText because of its colons, so its last group cannot be mistaken for a port.
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
    const std::optional<IpAddress> address = IpAddress::FromText(host);
    if (!address || address->family != AF_INET6) {
      Refuse(option, text, kForwardForm);
    }
  } else if (!HostNameText(host)) {
    Refuse(option, text, kForwardForm);
  }
  target.host = std::string(host);
  target.port = PortOption(option, destination.substr(colon + 1));
  return target;
}

Endpoint ListenEndpointOption(std::string_view option, std::string_view text,
                              std::span<const std::string> local_ipv4_addresses) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    // A bare port such as "9100" listens on the loopback address only; other machines can reach it
    // just when an address is named.
    return Endpoint{kLoopbackAddress, PortOption(option, text)};
  }
  return Endpoint{BindOption(option, text.substr(0, colon), local_ipv4_addresses),
                  PortOption(option, text.substr(colon + 1))};
}

}  // namespace cli
