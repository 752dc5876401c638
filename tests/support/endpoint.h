#pragma once

#include <cstdint>
#include <string_view>

#include "netflow/model/exporter_address.h"

namespace test_support {

// "192.0.2.7" or an IPv6 text written in a test, with a port; anything else throws
// std::invalid_argument.
netflow::IpAddress Address(std::string_view text);
netflow::ExporterAddress Endpoint(std::string_view address, std::uint16_t port = 2055);

}  // namespace test_support
