#include "figures/exporter_state.h"

#include <algorithm>

#include "figures/time_units.h"

namespace figures {
namespace {

// v5 headers carry nanoseconds: the offset keeps milliseconds. v9 and IPFIX carry whole seconds,
// cut off, so the clock's offset lies anywhere from the stated time's to a second more. Shown is
// the offset of that range nearest to 0, in whole seconds towards 0: a clock that agrees shows 0,
// and no precision is claimed that the header lacks.
std::int64_t ClockOffsetMs(const netflow::ExportHeader& header, std::int64_t receive_ns) {
  const std::int64_t ms = FloorDivide(header.export_time_ns - receive_ns, kNanosPerMilli);
  if (header.version == netflow::ExportVersion::kV5) {
    return ms;
  }
  const std::int64_t nearest = ms > 0 ? ms : std::min<std::int64_t>(ms + kMillisPerSecond, 0);
  return nearest / kMillisPerSecond * kMillisPerSecond;
}

}  // namespace

ExporterState::ExporterState(const netflow::ExporterAddress& exporter, std::uint32_t domain,
                             std::int64_t first_seen_ns) {
  row_.exporter = exporter;
  row_.domain = domain;
  row_.first_seen_ns = first_seen_ns;
  row_.last_seen_ns = first_seen_ns;
}

void ExporterState::Add(const netflow::ExporterAddress& sender, std::size_t bytes,
                        std::int64_t receive_ns, const netflow::ExportHeaderRead& header,
                        const std::optional<DecodedRecords>& decoded) {
  row_.exporter.port = sender.port;
  ++row_.datagrams;
  row_.bytes += bytes;
  row_.last_seen_ns = receive_ns;
  std::uint64_t records = 0;
  if (const netflow::ExportHeader* export_header = header.WellFormed()) {
    records = AddExport(*export_header, receive_ns, decoded);
  } else {
    ++row_.malformed[static_cast<std::size_t>(
        header.malformation.value_or(netflow::Malformation::kTooShort))];
    // Records decoded before the fault were shown as lines: the figures count them too.
    if (header.header && decoded) {
      records = decoded->flows;
      row_.versions[static_cast<std::size_t>(header.header->version)].records += records;
    }
  }
  rates_.Add(receive_ns, records);
}

void ExporterState::RestartOnPort(std::uint16_t port, netflow::ExportVersion version) {
  row_.exporter.port = port;
  ++row_.versions[static_cast<std::size_t>(version)].restarts;
  for (Stream& stream : streams_) {
    stream.tracker.Forget();
  }
}

ExporterRow ExporterState::Row(std::int64_t now_ns) const {
  ExporterRow row = row_;
  const Rates rates = rates_.At(now_ns, row_.first_seen_ns);
  row.datagrams_per_second = rates.datagrams_per_second;
  row.records_per_second = rates.records_per_second;
  row.streams = static_cast<std::uint32_t>(streams_.size());
  return row;
}

std::uint64_t ExporterState::AddExport(const netflow::ExportHeader& header, std::int64_t receive_ns,
                                       const std::optional<DecodedRecords>& decoded) {
  VersionFigures& figures = row_.versions[static_cast<std::size_t>(header.version)];
  ++figures.datagrams;
  const bool ipfix = header.version == netflow::ExportVersion::kIpfix;
  // The lines show decoded flows: where a decoder ran, its count is the one that agrees with
  // them. Without one, v5 and v9 headers state a count; IPFIX states none.
  std::optional<std::uint32_t> records;
  if (decoded) {
    records = decoded->flows;
  } else if (!ipfix) {
    records = header.header_records;
  }
  if (records) {
    figures.records += *records;
  } else {
    ++figures.datagrams_without_records;
  }
  if (header.version != netflow::ExportVersion::kSflow5) {  // sFlow carries no clock time
    row_.clock_offset_ms = ClockOffsetMs(header, receive_ns);
    row_.clock_offset_whole_seconds = header.version != netflow::ExportVersion::kV5;
  }
  if (header.version == netflow::ExportVersion::kV5) {
    row_.sampling = netflow::DecodeV5Sampling(header.v5_sampling.value_or(0));
    if (decoded && decoded->export_delay_ms) {
      row_.export_delay_ms = decoded->export_delay_ms;
    }
  }
  // v9 and sFlow count export packets, v5 records by its header, IPFIX all data records of the
  // message.
  std::optional<std::uint32_t> units = header.header_records;
  if (netflow::CountsDatagrams(header.version)) {
    units = 1;
  } else if (ipfix) {
    units = decoded ? decoded->sequence_units : std::nullopt;
  }
  FollowSequence(header, units, receive_ns, figures);
  return records.value_or(0);
}

void ExporterState::FollowSequence(const netflow::ExportHeader& header,
                                   std::optional<std::uint32_t> units, std::int64_t receive_ns,
                                   VersionFigures& figures) {
  Stream* stream = FindStream(header.version, header.stream_id);
  if (stream == nullptr) {
    stream = PlaceForStream(receive_ns);
    if (stream == nullptr) {
      ++row_.unchecked_datagrams;
      return;
    }
    const bool packets = netflow::CountsDatagrams(header.version);
    *stream = {header.version, header.stream_id,
               SequenceTracker(packets ? kPacketReorderWindow : kRecordReorderWindow)};
  }
  stream->last_seen_ns = receive_ns;
  if (!units) {
    stream->tracker.Forget();
    return;
  }
  const SequenceStep step = stream->tracker.Observe(header.sequence, *units, header.uptime_ms);
  figures.lost += step.lost;
  figures.lost -= std::min(step.recovered, figures.lost);
  figures.late += step.late ? 1 : 0;
  figures.duplicates += step.duplicate ? 1 : 0;
  figures.restarts += step.restart ? 1 : 0;
}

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

ExporterState::Stream* ExporterState::FindStream(netflow::ExportVersion version, std::uint32_t id) {
  auto it = std::find_if(streams_.begin(), streams_.end(), [&](const Stream& stream) {
    return stream.version == version && stream.id == id;
  });
  return it == streams_.end() ? nullptr : &*it;
}

}  // namespace figures
