#include "tests/capture/delivery_log.h"

#include "tests/support/wait_until.h"

namespace capture_test {

capture::UdpReadEvent DeliveryLog::Recorder(std::function<void(const Delivery&)> also_do) {
  return
      [this, also_do = std::move(also_do)](capture::UdpServer&, std::span<const std::uint8_t> data,
                                           capture::UdpBinding& binding) {
        const Delivery delivery{.data = {data.begin(), data.end()},
                                .peer_ip = netflow::AddressText(binding.Peer.address),
                                .peer_port = binding.Peer.port,
                                .binding = &binding,
                                .thread = std::this_thread::get_id()};
        Record(delivery);
        if (also_do) {
          also_do(delivery);
        }
      };
}

void DeliveryLog::Record(Delivery delivery) {
  const std::lock_guard lock(mutex_);
  deliveries_.push_back(std::move(delivery));
  arrived_.notify_all();
}

testing::AssertionResult DeliveryLog::WaitForCount(std::size_t count, std::string_view what) const {
  std::unique_lock lock(mutex_);
  if (arrived_.wait_for(lock, kWaitLimit, [&] { return deliveries_.size() >= count; })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << what << " did not arrive within " << kWaitLimit.count() << " s: " << deliveries_.size()
         << " of " << count << " datagrams were delivered";
}

std::vector<Delivery> DeliveryLog::Deliveries() const {
  const std::lock_guard lock(mutex_);
  return deliveries_;
}

std::vector<std::string> DeliveryLog::Texts() const {
  std::vector<std::string> texts;
  for (const Delivery& delivery : Deliveries()) {
    texts.push_back(delivery.Text());
  }
  return texts;
}

std::size_t DeliveryLog::Count() const {
  const std::lock_guard lock(mutex_);
  return deliveries_.size();
}

std::unique_ptr<capture::UdpServer> ActiveLoopbackServer(capture::UdpReadEvent read_event) {
  auto server = std::make_unique<capture::UdpServer>();
  server->AddBinding().IP = "127.0.0.1";
  server->SetOnUDPRead(std::move(read_event));
  server->SetActive(true);
  return server;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test_support::WaitUntil(done, limit);
}

}  // namespace capture_test
