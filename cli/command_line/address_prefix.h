#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// An IPv4 or IPv6 address in binary form, as the kernel hands it over.
struct IpAddress {
  int family = 0;                        // AF_INET or AF_INET6
  std::array<std::uint8_t, 16> bytes{};  // IPv4: the first 4

  // The address of a text such as "192.0.2.1" or "2001:db8::1"; none for anything else.
  static std::optional<IpAddress> FromText(std::string_view text);
  std::string Text() const;
  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// ADDRESS[/LENGTH]: the addresses whose first LENGTH bits are those of ADDRESS. IPv4 and IPv6
// never match each other.
struct AddressPrefix {
  IpAddress address;  // the bits past the length are zero
  int length = 0;

  // "10.0.0.0/8", "192.0.2.1" (a whole address), "2001:db8::/32"; none for anything else,
  // including set bits past the length, which would hide a typing error.
  static std::optional<AddressPrefix> FromText(std::string_view text);
  bool Contains(const IpAddress& candidate) const;
  std::string Text() const;
  friend bool operator==(const AddressPrefix&, const AddressPrefix&) = default;
};

}  // namespace cli
