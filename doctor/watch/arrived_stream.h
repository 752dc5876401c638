#pragma once

#include <cstdint>

#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"

namespace doctor {

// One export stream that reached the socket: a sender's address and port with one version and
// observation domain (IPFIX), source ID (v9) or engine (v5).
struct ArrivedStream {
  netflow::ExporterAddress sender;
  netflow::ExportVersion version = netflow::ExportVersion::kV5;
  std::uint32_t domain = 0;
  std::uint64_t datagrams = 0;
  std::uint64_t records = 0;  // flow records decoded, as ambrel's flow lines count them
};

}  // namespace doctor
