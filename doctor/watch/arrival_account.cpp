/*
 * Decodes each datagram and adds it to the counts of its stream, told apart by sender, version and
 * stream ID. One decoder serves all datagrams, since data may need a template that came in an
 * earlier one.
 */
#include "doctor/watch/arrival_account.h"

#include "netflow/model/flow_record.h"

namespace doctor {
void ArrivalAccount::Add(const netflow::ExporterAddress& sender,
                         std::span<const std::uint8_t> datagram, std::int64_t receive_ns) {
  netflow::RecordCounting sink;
  const netflow::DatagramSummary decoded = decoder_.Decode(sender, datagram, receive_ns, sink);
  const std::optional<netflow::ExportHeader>& header = decoded.header.header;
  if (!header) {
    return;  // no export: the socket's count has it
  }
  const Key key{sender, header->version, header->stream_id};
  auto found = streams_.find(key);
  if (found == streams_.end()) {
    // Only new streams are refused at the limit; those already held go on counting. The decoder
    // has seen the datagram by now, whether or not its stream is counted.
    if (streams_.size() >= kMostStreams) {
      more_streams_ = true;
      return;
    }
    found = streams_
                .emplace(key, ArrivedStream{.sender = sender,
                                            .version = header->version,
                                            .domain = header->stream_id})
                .first;
  }
  ++found->second.datagrams;
  found->second.records += decoded.records;
}

std::vector<ArrivedStream> ArrivalAccount::Streams() const {
  std::vector<ArrivedStream> streams;
  streams.reserve(streams_.size());
  // The map's key order gives the sorted result.
  for (const auto& [key, stream] : streams_) {
    streams.push_back(stream);
  }
  return streams;
}

}  // namespace doctor
