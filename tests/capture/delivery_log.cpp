/*
 * Records what a capture hands to its callback on the listener thread, and lets the test thread
 * wait for it and read it. A recorder copies each datagram into a Delivery, stores it under the
 * mutex, wakes any waiter and only then runs the test's own action, so a delivery held at a gate
 * is already visible. Readers get copies made under the same mutex. The log must outlive the
 * server or receiver that holds its recorder, which keeps a pointer to it. The free functions
 * start a server, poll, read the clock and check arrival stamps.
 */
#include "tests/capture/delivery_log.h"

#include "tests/support/wait_until.h"

namespace capture_test {

capture::UdpReadEvent DeliveryLog::Recorder(std::function<void(const Delivery&)> also_do) {
  return [this, also_do = std::move(also_do)](capture::UdpServer&,
                                              const capture::ReceivedDatagram& datagram,
                                              const capture::UdpBinding& binding) {
    const Delivery delivery = DeliveryOf(datagram, &binding);
    Record(delivery);
    // also_do is empty by default, and calling an empty std::function throws.
    if (also_do) {
      also_do(delivery);
    }
  };
}

capture::DatagramReceiver::Deliver DeliveryLog::ReceiverRecorder(
    std::function<void(capture::DatagramReceiver&, const Delivery&)> also_do) {
  return [this, also_do = std::move(also_do)](capture::DatagramReceiver& receiver,
                                              const capture::ReceivedDatagram& datagram) {
    // A receiver passes no binding, so the delivery's pointer stays null.
    const Delivery delivery = DeliveryOf(datagram, nullptr);
    Record(delivery);
    if (also_do) {
      also_do(receiver, delivery);
    }
  };
}

// Copies the bytes, so a delivery does not depend on the datagram after the callback returns. It
// must run on the thread that called back, since it notes that thread's id.
Delivery DeliveryLog::DeliveryOf(const capture::ReceivedDatagram& datagram,
                                 const capture::UdpBinding* binding) {
  return {.data = {datagram.bytes.begin(), datagram.bytes.end()},
          .peer_ip = netflow::AddressText(datagram.sender.address),
          .peer_port = datagram.sender.port,
          .receive_time_ns = datagram.receive_time_ns,
          .binding = binding,
          .thread = std::this_thread::get_id()};
}

void DeliveryLog::Record(Delivery delivery) {
  const std::lock_guard lock(mutex_);
  deliveries_.push_back(std::move(delivery));
  arrived_.notify_all();
}

testing::AssertionResult DeliveryLog::WaitForCount(std::size_t count, std::string_view what) const {
  std::unique_lock lock(mutex_);
  // Returns at once if enough have arrived already; after a time-out it gives the condition's last
  // value. The lock is held again by then, so the size in the failure text is read safely.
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
  // Walks a copy, so the lock is not held while the texts are built. Taking mutex_ here as well
  // would deadlock, as Deliveries locks it and it is not recursive.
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
  // Comes last, so the binding and the read event are in place before any datagram can arrive.
  server->SetActive(true);
  return server;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The namespace is needed: a plain WaitUntil would call this function again without end.
  return test_support::WaitUntil(done, limit);
}

std::int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

testing::AssertionResult StampedOnArrival(const DeliveryLog& log, Gate& gate,
                                          const std::function<void(std::string_view)>& send) {
  constexpr std::int64_t kHeldNs = 20'000'000;
  send("holds the listener");
  if (testing::AssertionResult first = log.WaitForCount(1, "the first datagram"); !first) {
    // Opened on failure too, or a listener held at the gate could never end when the caller
    // destroys it.
    gate.Open();
    return first;
  }
  const std::int64_t sent_after = WallClockNs();
  send("waits for the listener");
  const std::int64_t arrived_by = WallClockNs();  // loopback delivers within the send
  // The listener reads it no sooner than the gate opens, well after it arrived.
  WaitUntil([&] { return WallClockNs() - arrived_by > kHeldNs; });
  // Taken just before the gate opens, so a time noted on reading the second datagram cannot be
  // earlier than this.
  const std::int64_t opened_at = WallClockNs();
  gate.Open();
  if (testing::AssertionResult second = log.WaitForCount(2, "the datagram that waited"); !second) {
    return second;
  }
  const std::int64_t stamped = log.Deliveries()[1].receive_time_ns;
  // Counting from sent_after, a kernel stamp lies near 0 ms and passes, while one taken on reading
  // would be at 20 ms or more, past opened_at, and fails.
  if (stamped < sent_after || stamped >= opened_at) {
    return testing::AssertionFailure()
           << "stamped " << (stamped - sent_after) / 1000 << " us after it was sent, the gate "
           << (opened_at - sent_after) / 1000 << " us after";
  }
  return testing::AssertionSuccess();
}

}  // namespace capture_test
