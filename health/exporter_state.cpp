/*
 * Turns one exporter's parsed headers into its running figures. Add books the datagram and passes
 * a valid header to AddExport, which settles the record count before FollowSequence compares the
 * sequence number with its stream's tracker. Stream slots are capped, and a long silent one can be
 * given to a new stream. Nothing here locks, so the caller must keep Add and Row apart.
 */
#include "health/exporter_state.h"

#include <algorithm>

#include "health/time_units.h"

namespace health {
ExporterState::ExporterState(const ExporterAddress& exporter, std::int64_t first_seen_ns) {
  row_.exporter = exporter;
  row_.first_seen_ns = first_seen_ns;
  row_.last_seen_ns = first_seen_ns;
}

void ExporterState::Add(const ExporterAddress& sender, std::size_t bytes, std::int64_t receive_ns,
                        const std::variant<ExportHeader, Malformation>& header,
                        std::optional<std::uint32_t> decoded_records) {
  row_.exporter.port = sender.port;
  ++row_.datagrams;
  row_.bytes += bytes;
  row_.last_seen_ns = receive_ns;
  // Stays 0 for a malformed datagram, which is still fed to the rates.
  std::uint64_t records = 0;
  if (const auto* export_header = std::get_if<ExportHeader>(&header)) {
    records = AddExport(*export_header, receive_ns, decoded_records);
  } else {
    ++row_.malformed[static_cast<std::size_t>(std::get<Malformation>(header))];
  }
  rates_.Add(receive_ns, records);
}

ExporterRow ExporterState::Row(std::int64_t now_ns) const {
  ExporterRow row = row_;
  const Rates rates = rates_.At(now_ns, row_.first_seen_ns);
  row.datagrams_per_second = rates.datagrams_per_second;
  row.records_per_second = rates.records_per_second;
  row.streams = static_cast<std::uint32_t>(streams_.size());
  return row;
}

std::uint64_t ExporterState::AddExport(const ExportHeader& header, std::int64_t receive_ns,
                                       std::optional<std::uint32_t> decoded_records) {
  VersionFigures& figures = row_.versions[static_cast<std::size_t>(header.version)];
  ++figures.datagrams;
  // IPFIX states no record count of its own; v5 and v9 are counted by their headers.
  std::optional<std::uint32_t> records = header.header_records;
  if (header.version == ExportVersion::kIpfix) {
    records = decoded_records;
  }
  if (records) {
    figures.records += *records;
  } else {
    ++figures.datagrams_without_records;
  }
  if (header.version != ExportVersion::kSflow5) {  // sFlow carries no clock time
    // Positive when the exporter's clock is ahead: an export time 2 s after receive_ns gives 2000.
    // Time spent in transit pulls it down.
    row_.clock_offset_ms = FloorDivide(header.export_time_ns - receive_ns, kNanosPerMilli);
  }
  if (header.version == ExportVersion::kV5) {
    row_.sampling = DecodeV5Sampling(header.v5_sampling.value_or(0));
    if (header.v5_export_delay_ms) {
      row_.export_delay_ms = header.v5_export_delay_ms;
    }
  }
  FollowSequence(header, records, receive_ns, figures);
  return records.value_or(0);
}

void ExporterState::FollowSequence(const ExportHeader& header, std::optional<std::uint32_t> records,
                                   std::int64_t receive_ns, VersionFigures& figures) {
  Stream* stream = FindStream(header.version, header.stream_id);
  if (stream == nullptr) {
    stream = PlaceForStream(receive_ns);
    if (stream == nullptr) {
      ++row_.unchecked_datagrams;
      return;
    }
    const bool packets = CountsDatagrams(header.version);
    *stream = {header.version, header.stream_id,
               SequenceTracker(packets ? kPacketReorderWindow : kRecordReorderWindow)};
  }
  // Must follow the assignment above, which replaces the whole slot; it also keeps a stream in use
  // from looking silent to PlaceForStream.
  stream->last_seen_ns = receive_ns;
  // Without a record count the step to the next sequence number may be unknown, so nothing is
  // observed from this datagram.
  if (!records) {
    stream->tracker.Forget();
    return;
  }
  // Some versions number datagrams and the others records, so a datagram with 30 records advances
  // the sequence by 1 or by 30.
  const std::uint32_t units = CountsDatagrams(header.version) ? 1 : *records;
  const SequenceStep step = stream->tracker.Observe(header.sequence, units, header.uptime_ms);
  figures.lost += step.lost;
  // Recovered units take back loss booked earlier, but never below zero: lost 2 and recovered 3
  // leave 0.
  figures.lost -= std::min(step.recovered, figures.lost);
  figures.late += step.late ? 1 : 0;
  figures.duplicates += step.duplicate ? 1 : 0;
  figures.restarts += step.restart ? 1 : 0;
}

// Returns a slot for the caller to overwrite in full, or null when all are taken and even the
// longest silent one is within the idle limit, which itself still counts as in use.
ExporterState::Stream* ExporterState::PlaceForStream(std::int64_t receive_ns) {
  if (streams_.size() < kMaxStreams) {
    return &streams_.emplace_back(Stream{.tracker = SequenceTracker(0)});
  }
  auto longest_silent = std::min_element(
      streams_.begin(), streams_.end(),
      [](const Stream& a, const Stream& b) { return a.last_seen_ns < b.last_seen_ns; });
  if (receive_ns - longest_silent->last_seen_ns <= kStreamMaxIdleNs) {
    return nullptr;
  }
  ++row_.streams_evicted;
  return &*longest_silent;
}

ExporterState::Stream* ExporterState::FindStream(ExportVersion version, std::uint32_t id) {
  auto it = std::find_if(streams_.begin(), streams_.end(), [&](const Stream& stream) {
    return stream.version == version && stream.id == id;
  });
  return it == streams_.end() ? nullptr : &*it;
}

}  // namespace health
