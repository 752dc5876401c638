/*
 * Renders a snapshot and the socket's counts as one Prometheus page. RenderPrometheus passes a
 * single Exposition through a series of functions, each appending its own metric families. Because
 * a family's samples must stand together, the loops run over the exporters inside each family, not
 * the other way round. VersionCounter and ExporterFamily hold those loops and take a callback that
 * picks the figure; a callback that returns no value leaves that series out.
 */
#include "figures/prometheus_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "figures/limit_lines.h"
#include "figures/prometheus_exposition.h"
#include "figures/time_units.h"
#include "netflow/model/exporter_address.h"

namespace figures {
namespace {

// Pairs a version with its label value. The label is part of a series' identity, so changing one
// breaks queries and starts new series.
struct VersionName {
  netflow::ExportVersion version;
  const char* label;
};
// The order here is the order of samples within a row. A version missing from this table would not
// be exported.
constexpr std::array<VersionName, 4> kVersions = {{{netflow::ExportVersion::kV5, "5"},
                                                   {netflow::ExportVersion::kV9, "9"},
                                                   {netflow::ExportVersion::kIpfix, "10"},
                                                   {netflow::ExportVersion::kSflow5, "sflow5"}}};

// The enum value also serves as the index into a row's malformed array, so the order of this table
// is free.
constexpr std::array<std::pair<netflow::Malformation, const char*>, 3> kMalformations = {
    {{netflow::Malformation::kTooShort, "too_short"},
     {netflow::Malformation::kUnknownVersion, "unknown_version"},
     {netflow::Malformation::kLengthMismatch, "length_mismatch"}}};

// Without a precision argument, to_chars writes the shortest text that reads back as the same
// double, independent of the locale: 12.5 stays "12.5". That text fits well within 64 characters.
std::string Number(double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// A series per stream: sum over port and domain for an address's figures.
Labels ExporterLabels(const ExporterRow& row) {
  return {{"exporter", netflow::AddressText(row.exporter.address)},
          {"port", std::to_string(row.exporter.port)},
          {"domain", std::to_string(row.domain)}};
}

// Adds the version to the three labels that identify the stream, so that one row can carry several
// series in a family.
Labels VersionLabels(const ExporterRow& row, const char* version) {
  Labels labels = ExporterLabels(row);
  labels.emplace_back("version", version);
  return labels;
}

using VersionValue =
    std::function<std::optional<std::uint64_t>(const VersionFigures&, netflow::ExportVersion)>;

// One counter family with a series per exporter and version sent, where `value` applies.
void VersionCounter(Exposition& out, const FiguresSnapshot& snapshot, const char* name,
                    const char* help, const VersionValue& value) {
  // The header is written even if no sample follows, so the metric stays visible on the page
  // before any exporter has a figure for it.
  out.Family(name, "counter", help);
  for (const ExporterRow& row : snapshot.exporters) {
    for (const VersionName& v : kVersions) {
      // Two filters apply: the row must have had a datagram of this version, and the callback must
      // return a figure. An exporter that sent only v9 thus gets no version="5" series, rather
      // than one stuck at 0.
      const auto figure =
          row.Seen(v.version) ? value(row.Version(v.version), v.version) : std::nullopt;
      if (figure) {
        out.Sample(VersionLabels(row, v.label), std::to_string(*figure));
      }
    }
  }
}

using RowValue = std::function<std::optional<std::string>(const ExporterRow&)>;

// One family with a series per exporter where `value` has one.
void ExporterFamily(Exposition& out, const FiguresSnapshot& snapshot, const char* name,
                    const char* type, const char* help, const RowValue& value) {
  out.Family(name, type, help);
  for (const ExporterRow& row : snapshot.exporters) {
    // A plain string returned by a callback converts to a filled optional, so callbacks without a
    // missing case always yield a sample.
    if (const auto figure = value(row)) {
      out.Sample(ExporterLabels(row), *figure);
    }
  }
}

void VersionCounters(Exposition& out, const FiguresSnapshot& snapshot) {
  // Makes a callback that reads one member through a member pointer, for one version only. The
  // inner lambda runs after this one has returned, so it must capture by value; references would
  // dangle.
  const auto only = [](netflow::ExportVersion wanted, auto field) -> VersionValue {
    return [wanted, field](const VersionFigures& v, netflow::ExportVersion version) {
      return version == wanted ? std::optional(v.*field) : std::nullopt;
    };
  };
  // The same without the version test: each version the row has seen gets a sample, zeros
  // included.
  const auto all = [](auto field) -> VersionValue {
    return [field](const VersionFigures& v, netflow::ExportVersion) {
      return std::optional(v.*field);
    };
  };
  VersionCounter(out, snapshot, "ambrel_exporter_datagrams_total",
                 "Well-formed export datagrams received, by export version.",
                 all(&VersionFigures::datagrams));
  VersionCounter(out, snapshot, "ambrel_exporter_records_total",
                 "Flow records as decoded; where no decoder ran, v5 and v9 by header count, "
                 "sFlow by samples.",
                 all(&VersionFigures::records));
  VersionCounter(out, snapshot, "ambrel_exporter_datagrams_without_records_total",
                 "IPFIX messages whose records were not decoded: neither counted nor checked.",
                 only(netflow::ExportVersion::kIpfix, &VersionFigures::datagrams_without_records));
  // The `lost` member counts records or packets depending on the version, so it is split over two
  // families whose callbacks test CountsDatagrams in opposite ways. A given version lands in
  // exactly one of them, and a sum over either family never mixes units.
  VersionCounter(out, snapshot, "ambrel_exporter_lost_records_total",
                 "Records missing by the v5 and IPFIX sequence numbers.",
                 [](const VersionFigures& v, netflow::ExportVersion version) {
                   return netflow::CountsDatagrams(version) ? std::nullopt : std::optional(v.lost);
                 });
  VersionCounter(out, snapshot, "ambrel_exporter_lost_packets_total",
                 "Export packets missing by the v9 and sFlow sequence numbers.",
                 [](const VersionFigures& v, netflow::ExportVersion version) {
                   return netflow::CountsDatagrams(version) ? std::optional(v.lost) : std::nullopt;
                 });
  VersionCounter(out, snapshot, "ambrel_exporter_late_datagrams_total",
                 "Datagrams that arrived after a newer one and filled a sequence gap.",
                 all(&VersionFigures::late));
  VersionCounter(out, snapshot, "ambrel_exporter_duplicate_datagrams_total",
                 "Datagrams whose sequence numbers had all arrived before.",
                 all(&VersionFigures::duplicates));
  // A restart makes an exporter's own numbering start anew, but this count only adds up what the
  // row has recorded.
  VersionCounter(out, snapshot, "ambrel_exporter_restarts_total",
                 "Exporter restarts: sequence far backwards or uptime backwards.",
                 all(&VersionFigures::restarts));
}

void ExporterCounters(Exposition& out, const FiguresSnapshot& snapshot) {
  ExporterFamily(out, snapshot, "ambrel_exporter_bytes_total", "counter",
                 "Bytes of every datagram received from the exporter.",
                 [](const ExporterRow& row) { return std::to_string(row.bytes); });
  // Written out by hand because ExporterFamily gives one sample per row, while this family needs
  // one per reason.
  out.Family("ambrel_exporter_malformed_datagrams_total", "counter",
             "Datagrams with a malformed export header, by reason.");
  for (const ExporterRow& row : snapshot.exporters) {
    for (const auto& [malformation, reason] : kMalformations) {
      Labels labels = ExporterLabels(row);
      labels.emplace_back("reason", reason);
      // Zeros are written too, so each row has all three reasons from the start and a first
      // malformed datagram shows up as an increase.
      out.Sample(labels, std::to_string(row.malformed[static_cast<std::size_t>(malformation)]));
    }
  }
  ExporterFamily(out, snapshot, "ambrel_exporter_unchecked_datagrams_total", "counter",
                 "Datagrams of sequence counters beyond the limit per exporter, not checked.",
                 [](const ExporterRow& row) { return std::to_string(row.unchecked_datagrams); });
}

// Values that may go down as well as up. The times are passed through Seconds, since a double
// cannot hold present-day Unix time to the nanosecond; the rates are doubles already and go
// through Number.
void ExporterGauges(Exposition& out, const FiguresSnapshot& snapshot) {
  ExporterFamily(out, snapshot, "ambrel_exporter_datagrams_per_second", "gauge",
                 "Datagrams per second over the last 10 seconds.",
                 [](const ExporterRow& row) { return Number(row.datagrams_per_second); });
  ExporterFamily(out, snapshot, "ambrel_exporter_records_per_second", "gauge",
                 "Records per second over the last 10 seconds.",
                 [](const ExporterRow& row) { return Number(row.records_per_second); });
  ExporterFamily(out, snapshot, "ambrel_exporter_first_seen_seconds", "gauge",
                 "Unix time of the first datagram from the exporter.",
                 [](const ExporterRow& row) { return Seconds(row.first_seen_ns); });
  ExporterFamily(out, snapshot, "ambrel_exporter_last_seen_seconds", "gauge",
                 "Unix time of the latest datagram from the exporter.",
                 [](const ExporterRow& row) { return Seconds(row.last_seen_ns); });
  ExporterFamily(out, snapshot, "ambrel_exporter_clock_offset_seconds", "gauge",
                 "Export time in the latest header minus its receive time; positive: ahead.",
                 [](const ExporterRow& row) -> std::optional<std::string> {
                   // No offset known means no sample, as 0 would claim a clock in perfect step.
                   // The two kinds of return are why this lambda spells out its return type.
                   if (!row.clock_offset_ms) {
                     return std::nullopt;
                   }
                   // Milliseconds become nanoseconds for Seconds: an offset of 350 gives
                   // 350,000,000 and prints "0.35"; -2,000 prints "-2".
                   return Seconds(*row.clock_offset_ms * 1'000'000);
                 });
}

void V5Gauges(Exposition& out, const FiguresSnapshot& snapshot) {
  // Indexed by the two low bits of the mode. The last entry has no word of its own and is exported
  // as the number.
  static constexpr std::array<const char*, 4> kModes = {"none", "deterministic", "random", "3"};
  out.Family("ambrel_exporter_export_delay_seconds", "gauge",
             "NetFlow v5: SysUptime minus the newest record's end in the latest datagram.");
  for (const ExporterRow& row : snapshot.exporters) {
    if (row.export_delay_ms) {
      // Widened before multiplying: a delay of 2,500 ms is 2,500,000,000 ns, which does not fit 32
      // bits. The version label is fixed because the delay is a v5 figure.
      out.Sample(VersionLabels(row, "5"), Seconds(std::int64_t{*row.export_delay_ms} * 1'000'000));
    }
  }
  out.Family("ambrel_exporter_sampling_interval", "gauge",
             "NetFlow v5: the sampling interval of the latest header, labelled by mode.");
  for (const ExporterRow& row : snapshot.exporters) {
    if (row.sampling) {
      Labels labels = VersionLabels(row, "5");
      // The mode is part of the series, so an exporter that changes its mode continues under a
      // different series. Unlike SamplingText, mode 0 with interval 0 is still written, as
      // mode="none" with value 0.
      labels.emplace_back("mode", kModes[row.sampling->mode & 3]);
      out.Sample(labels, std::to_string(row.sampling->interval));
    }
  }
}

// Figures that belong to no single exporter. Senders beyond the limit have no row, so their
// datagrams appear here and in none of the per-exporter families.
void Totals(Exposition& out, const FiguresSnapshot& snapshot, const SocketCounts& socket) {
  // A family with exactly one sample and no labels; the empty label list makes Sample leave out
  // the braces.
  const auto single = [&out](const char* name, const char* type, const char* help,
                             const std::string& value) {
    out.Family(name, type, help);
    out.Sample({}, value);
  };
  // Counts distinct addresses, which relies on the snapshot's rows being sorted by address. One
  // address sending from three domains adds 1 here and 3 to the streams below.
  single("ambrel_exporters", "gauge", "Exporter addresses with figures of their own.",
         std::to_string(AddressGroups(snapshot.exporters).size()));
  single("ambrel_exporter_streams", "gauge",
         "Exporter streams (address, port and domain) with figures of their own.",
         std::to_string(snapshot.exporters.size()));
  single("ambrel_other_senders_datagrams_total", "counter",
         "Datagrams from senders beyond the exporter limit.",
         std::to_string(snapshot.others.datagrams));
  single("ambrel_other_senders_bytes_total", "counter",
         "Bytes from senders beyond the exporter limit.", std::to_string(snapshot.others.bytes));
  single("ambrel_socket_datagrams_total", "counter", "Datagrams the receiving socket delivered.",
         std::to_string(socket.datagrams));
  single("ambrel_socket_bytes_total", "counter", "Bytes the receiving socket delivered.",
         std::to_string(socket.bytes));
  // Only the help text depends on the kind of socket. Name and type stay the same, so queries work
  // in both cases.
  single("ambrel_socket_kernel_drops_total", "counter",
         socket.packet_socket
             ? "Datagrams the kernel dropped on the packet socket that watches the port "
               "(PACKET_STATISTICS)."
             : "Datagrams the kernel dropped before they could be read.",
         std::to_string(socket.kernel_drops));
  single("ambrel_socket_too_long_datagrams_total", "counter",
         "Datagrams longer than the receive buffer, dropped whole.",
         std::to_string(socket.too_long));
  single("ambrel_socket_receive_errors_total", "counter", "Failed receives on the socket.",
         std::to_string(socket.receive_errors));
  // Zero stands for an unknown size, so the gauge is left out instead of reporting a buffer of 0
  // bytes.
  if (socket.receive_buffer_bytes > 0) {
    single("ambrel_socket_receive_buffer_bytes", "gauge",
           "The socket's receive buffer as the kernel granted it (getsockopt halved).",
           std::to_string(socket.receive_buffer_bytes));
  }
}

// What the limits on a sender's state dropped; the decoder's only where one ran.
void LimitCounters(Exposition& out, const FiguresSnapshot& snapshot) {
  // Unlike the lines of LimitLines, these are written at 0 too, which gives a later increase
  // something to be measured against.
  const auto counter = [&out](const char* name, const char* help, std::uint64_t value) {
    out.Family(name, "counter", help);
    out.Sample({}, std::to_string(value));
  };
  // Stands before the decoder test because this count comes from the exporter rows and exists
  // without a decoder.
  counter("ambrel_sequence_counters_evicted_total",
          "Sequence counters silent for long that gave their place to a new one.",
          StreamsEvicted(snapshot));
  // Leaving these families out tells "no decoder ran" apart from "the decoder dropped nothing",
  // which shows as zeros.
  if (!snapshot.decoder) {
    return;
  }
  const netflow::DecoderLosses& losses = snapshot.decoder->losses;
  counter("ambrel_templates_evicted_total",
          "Templates dropped, least recently defined first, to stay within the template limits.",
          losses.templates.evicted);
  counter("ambrel_templates_expired_total", "Templates dropped as not defined again in time.",
          losses.templates.expired);
  counter("ambrel_templates_refused_total", "Templates not kept for having too many fields.",
          losses.templates.refused);
  counter("ambrel_waiting_sets_evicted_total",
          "Data sets held for their template, dropped oldest first to stay within the limits.",
          losses.waiting.evicted);
  counter("ambrel_waiting_sets_expired_total",
          "Data sets held for their template, dropped when it did not come in time.",
          losses.waiting.expired);
  counter("ambrel_sender_figures_dropped_total",
          "Senders whose decoding figures were dropped by the limit on senders or for silence.",
          losses.exporters_forgotten);
  counter("ambrel_sender_loss_tallies_merged_total",
          "Senders whose held-set losses went into the total only, by the limit or for silence.",
          losses.loss_entries_forgotten);
}

}  // namespace

// Escapes the three characters that would end or break a quoted label value: backslash, double
// quote and line feed. For example, a"b becomes a\"b. All other bytes pass unchanged, so UTF-8
// text survives.
std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      // The backslash must be escaped as well, or a value holding a backslash followed by n would
      // read back as a line feed.
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The order of calls sets the order of families on the page. Each family name must be opened only
// once per page, so a new metric belongs in just one of these functions.
std::string RenderPrometheus(const FiguresSnapshot& snapshot, const SocketCounts& socket) {
  Exposition out;
  VersionCounters(out, snapshot);
  ExporterCounters(out, snapshot);
  ExporterGauges(out, snapshot);
  V5Gauges(out, snapshot);
  Totals(out, snapshot, socket);
  LimitCounters(out, snapshot);
  // Must come last: Take moves the text out of the Exposition.
  return out.Take();
}

}  // namespace figures
