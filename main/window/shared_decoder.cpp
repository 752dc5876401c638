/*
 * Guards one flow decoder with a mutex for two threads: decoding waits for the lock, while a
 * request for the templates returns empty-handed at once if the lock is taken.
 */
#include "main/window/shared_decoder.h"

netflow::DatagramSummary SharedDecoder::Decode(const netflow::ExporterAddress& exporter,
                                               std::span<const std::uint8_t> datagram,
                                               std::int64_t receive_utc_ns,
                                               netflow::FlowRecordSink& sink) {
  const std::lock_guard lock(mutex_);
  return decoder_.Decode(exporter, datagram, receive_utc_ns, sink);
}

std::optional<std::vector<netflow::TemplateStreamView>> SharedDecoder::TryTemplateViews(
    std::int64_t now_utc_ns) {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    return std::nullopt;
  }
  // Expiring changes the decoder's state, so it too must happen under the lock.
  decoder_.Expire(now_utc_ns);
  return decoder_.TemplateViews();
}
