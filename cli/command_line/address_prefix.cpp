/*
 * Converts IPv4 and IPv6 addresses and prefixes between text and binary form, and tests whether an
 * address lies within a prefix. Both families share one 16-byte array, so the family decides how
 * many of its bits count and has to match before bits are compared.
 */
#include "cli/command_line/address_prefix.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace cli {
namespace {

int BitsOf(int family) {
  return family == AF_INET ? 32 : 128;
}

// Whether the first `length` bits of a and b are the same.
bool SameLeadingBits(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                     int length) {
  const int whole = length / 8;
  for (int i = 0; i < whole; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  // Leaving here also keeps a length of 128 from reading a[16], one past the end.
  if (length % 8 == 0) {
    return true;
  }
  // For length 20, whole is 2 and the mask is 0xF0, so only the top four bits of the third byte
  // count.
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - length % 8));
  return ((a[whole] ^ b[whole]) & mask) == 0;
}

}  // namespace

std::optional<IpAddress> IpAddress::FromText(std::string_view text) {
  // On the stack: the forwarder reads every exporter's address with this, and may not allocate.
  char copy[INET6_ADDRSTRLEN + 1] = {};
  // One byte stays free for the terminating zero, which inet_pton needs and a string_view does not
  // promise.
  if (text.size() >= sizeof copy) {
    return std::nullopt;
  }
  std::copy(text.begin(), text.end(), copy);
  IpAddress address;
  if (::inet_pton(AF_INET, copy, address.bytes.data()) == 1) {
    address.family = AF_INET;
    return address;
  }
  if (::inet_pton(AF_INET6, copy, address.bytes.data()) == 1) {
    address.family = AF_INET6;
    return address;
  }
  return std::nullopt;
}

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(family, bytes.data(), text, sizeof text);
  return text;
}

std::optional<AddressPrefix> AddressPrefix::FromText(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<IpAddress> address = IpAddress::FromText(text.substr(0, slash));
  if (!address) {
    return std::nullopt;
  }
  int length = BitsOf(address->family);
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, length);
    // The stop check refuses trailing text as in "8x", and the last condition refuses "08" while a
    // lone "0" passes.
    if (digits.empty() || error != std::errc() || stop != end || length < 0 ||
        length > BitsOf(address->family) || (digits.size() > 1 && digits.front() == '0')) {
      return std::nullopt;
    }
  }
  AddressPrefix prefix{*address, length};
  for (int bit = length; bit < BitsOf(address->family); ++bit) {
    if ((address->bytes[bit / 8] >> (7 - bit % 8)) & 1) {
      return std::nullopt;
    }
  }
  return prefix;
}

bool AddressPrefix::Contains(const IpAddress& candidate) const {
  return candidate.family == address.family &&
         SameLeadingBits(candidate.bytes, address.bytes, length);
}

std::string AddressPrefix::Text() const {
  return address.Text() + "/" + std::to_string(length);
}

}  // namespace cli
