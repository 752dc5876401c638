/*
 * Serialises use of one decoder through a mutex: decoding waits for the lock, while a request for
 * template views gives up if it is taken.
 */
#include "main/shared_decoder.h"

netflow::DatagramSummary SharedDecoder::Decode(const netflow::ExporterAddress& exporter,
                                               std::span<const std::uint8_t> datagram,
                                               std::int64_t receive_utc_ns,
                                               netflow::FlowRecordSink& sink) {
  // Held during the sink's calls too.
  const std::lock_guard lock(mutex_);
  return decoder_.Decode(exporter, datagram, receive_utc_ns, sink);
}

std::optional<std::vector<netflow::TemplateStreamView>> SharedDecoder::TryTemplateViews() const {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Means busy, unlike an empty vector.
    return std::nullopt;
  }
  return decoder_.TemplateViews();
}
