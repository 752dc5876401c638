/*
 * Makes a timed check of a port, with senders kept as text. The source calls CheckTally::Add for
 * each datagram on the listener thread, and WaitForVerdict looks at the count under the same mutex
 * until the check is settled, time runs out or the waiter is woken. RunCheck then stops the
 * source, fills in duration and drops, and passes the figures to JudgeCheck, unless the source
 * could not start or ended by itself.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "capture/bind_error.h"
#include "cli/check_loss.h"
#include "cli/stop_waiter.h"
#include "cli/udp_datagram_source.h"
#include "netflow/sflow_datagram.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// The tally does not wake the waiter, so this bounds how long a settled check goes unnoticed.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// After the first datagram, how long to go on listening to learn the other senders and versions.
constexpr auto kSettleTime = std::chrono::seconds(1);

// Collects the figures on the listener thread; read by the main thread.
class CheckTally {
 public:
  explicit CheckTally(const CheckOptions& options) : from_(options.from) {}

  void Add(const ReceivedDatagram& datagram) {
    const std::lock_guard lock(mutex_);
    // Compared as text: the address given must be spelled as the peer's is.
    const bool wanted = !from_ || datagram.peer == *from_;
    std::uint64_t& count = wanted ? figures_.datagrams : figures_.other_datagrams;
    std::vector<std::string>& senders = wanted ? figures_.senders : figures_.other_senders;
    ++count;
    if (std::ranges::find(senders, datagram.peer) == senders.end()) {
      senders.emplace_back(datagram.peer);
    }
    // Datagrams from other senders are only counted and their senders named; they touch neither
    // loss nor versions.
    if (wanted) {
      loss_.Add(datagram.peer, datagram.peer_port, datagram.bytes);
    }
    if (wanted && netflow::LooksLikeSflowV5(datagram.bytes)) {
      figures_.sflow = true;
    } else if (wanted && datagram.bytes.size() >= 2) {
      // The version is the first two bytes, high byte first: 0x00 0x0A gives 10. sFlow v5 opens
      // with a 32-bit version, whose first two bytes are 0, so it has to be told apart before
      // this.
      figures_.versions.insert(
          static_cast<std::uint16_t>(datagram.bytes[0] << 8 | datagram.bytes[1]));
    }
  }

  std::uint64_t Wanted() const {
    const std::lock_guard lock(mutex_);
    return figures_.datagrams;
  }

  CheckFigures Figures() const {
    // Figures and loss are read under one lock, so they cover the same datagrams.
    const std::lock_guard lock(mutex_);
    CheckFigures figures = figures_;
    figures.lost = loss_.lost();
    figures.loss_percent = loss_.Percent();
    return figures;
  }

 private:
  std::optional<std::string> from_;
  mutable std::mutex mutex_;
  CheckFigures figures_;
  CheckLoss loss_;
};

Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits until the check is settled, the time runs out or a stop signal comes.
void WaitForVerdict(const CheckOptions& options, const CheckTally& tally, StopWaiter& waiter,
                    Clock::time_point start) {
  const Clock::time_point deadline = start + Seconds(options.within_seconds);
  const std::uint64_t settling = DatagramsThatSettle(options);
  Clock::time_point end = deadline;
  bool first_seen = false;
  for (Clock::time_point now = start; now < end; now = Clock::now()) {
    // Never longer than what is left, and rounded up so that a rest under 1 ms does not become a
    // zero wait and a busy loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<Clock::duration>(kPollInterval, end - now));
    if (waiter.WaitFor(wait) != StopWaiter::Outcome::kTimedOut) {
      return;
    }
    const std::uint64_t wanted = tally.Wanted();
    if (options.min_rate && wanted >= settling) {
      return;
    }
    // Without a minimum rate the first datagram brings the end forward to a second from now, or
    // leaves the deadline if that is sooner. first_seen keeps later datagrams from pushing it
    // back.
    if (!options.min_rate && wanted > 0 && !first_seen) {
      first_seen = true;
      end = std::min(deadline, Clock::now() + kSettleTime);
    }
  }
}

}  // namespace

CheckVerdict RunCheck(const CheckOptions& options) {
  // The callbacks hold references to the tally and the waiter, so both are declared before the
  // source and outlive it.
  CheckTally tally(options);
  StopWaiter waiter;
  const Clock::time_point start = Clock::now();
  std::optional<UdpDatagramSource> source;
  try {
    source.emplace(
        options.bind, options.port, [&](const ReceivedDatagram& datagram) { tally.Add(datagram); },
        [&] { waiter.Wake(); }, std::nullopt, options.watch);
  } catch (const capture::EIdCouldNotBindSocket& error) {
    return UnknownCheck(std::string(error.what()) + " (" + options.bind + ":" +
                        std::to_string(options.port) + ")");
  } catch (const capture::EWatchNeedsCapability& error) {
    return UnknownCheck(error.what());
  }
  WaitForVerdict(options, tally, waiter, start);
  source->Stop();
  CheckFigures figures = tally.Figures();
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.dropped = DroppedDatagrams(source->Counts());
  // Tested before judging, because figures from a source that broke off would give a misleading
  // verdict.
  if (const std::optional<std::string> reason = source->EndedOnItsOwn()) {
    return UnknownCheck(*reason);
  }
  return JudgeCheck(figures, options);
}

}  // namespace cli
