#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "figures/figures_snapshot.h"
#include "netflow/export_header.h"

// Short texts of single figures for the table and the status line. Independent of the locale:
// the output is read by scripts as well as by people.
namespace figures {

// A count with thousands grouped by commas: "1,204".
std::string GroupedText(std::uint64_t count);
// A count and its noun: "1 field", "3 fields".
std::string CountText(std::uint64_t count, const char* one, const char* many);
// A rate: "12.5" below 100 per second, "1250" from there on.
std::string RateText(double per_second);
// A span at a glance: "350ms", "2.5s", "45s", "12m", "3h", "4d"; signed spans get "+" or "-".
// The clock offset of a row, "-" where none: "+350ms" from v5, "0s" or "-2s" in whole seconds
// from v9 and IPFIX, whose headers have no finer time.
std::string ClockText(const ExporterRow& row);
std::string SpanText(std::int64_t ms, bool with_sign);
// Time since the last datagram (the "idle" column): "0s", "3s", "5m".
std::string IdleText(std::int64_t silent_ns);
// "5", "9,10": the versions an exporter sent, "-" for none.
std::string VersionsText(const ExporterRow& row);
// "-" unsampled, "1:100", "1:100 det", "1:100 rnd", "1:100 m3".
std::string SamplingText(const std::optional<netflow::V5Sampling>& sampling);
// Records lost (v5, IPFIX) and v9 export packets lost: "30", "2 pkt", "30+2 pkt".
std::string LostText(const ExporterRow& row);
// Records, with "+" when some IPFIX messages came without a decoded number, "?" when all did.
std::string RecordsText(const ExporterRow& row);

}  // namespace figures
