/*
 * Listens on a port for a limited time, tallies what arrives and has the tally judged. The
 * receiver's callback feeds CheckTally on its own thread, while the main thread polls the count in
 * WaitForVerdict; a mutex in the tally guards everything they share. After the wait the receiver
 * is stopped, the figures are copied out and completed with duration and drops, and JudgeCheck
 * makes the verdict. A socket that cannot be had, or a receiver that ended by itself, gives
 * UNKNOWN instead.
 */
#include "cli/check/check_command.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <mutex>

#include "capture/udp/bind_error.h"
#include "cli/check/check_loss.h"
#include "cli/listen/live_receiver.h"
#include "cli/output/stop_waiter.h"
#include "cli/output/utc_clock.h"
#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "netflow/templates/template_verdicts.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// New datagrams do not wake the main thread, so this is about how late it may notice that the
// check is settled.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// After the first datagram, how long to go on listening to learn the other senders and versions.
constexpr auto kSettleTime = std::chrono::seconds(1);

// Every wait counts in a check: it listened for a short while and says what it saw.
void AddTemplates(const netflow::FlowDecoder& decoder, CheckFigures& figures) {
  const std::int64_t now_ns = UtcNanosecondsNow();
  const std::vector<netflow::TemplateStreamView> streams = decoder.TemplateViews();
  for (const netflow::TemplateStreamView& stream : streams) {
    for (const netflow::TemplateView& view : stream.templates) {
      figures.templates += view.state == netflow::TemplateState::kActive ? 1 : 0;
    }
    for (const netflow::WaitingView& waiting : stream.waiting) {
      figures.waiting_sets += waiting.sets;
      // The maximum runs over all streams and starts at 0, so the figure stays 0 when no set
      // waits.
      figures.oldest_wait_ns = std::max(figures.oldest_wait_ns, now_ns - waiting.oldest_ns);
    }
  }
  netflow::TemplateVerdictLimits limits;
  limits.min_wait_ns = 0;
  figures.template_verdicts = netflow::JudgeTemplates(streams, now_ns, limits);
}

// Collects the figures on the listener thread; read by the main thread.
class CheckTally {
 public:
  // filtered_ is kept apart from from_ because a --from text that is no address leaves from_
  // empty. The filter must still hold then: an empty from_ equals no sender, so every datagram
  // counts as another sender's.
  explicit CheckTally(const CheckOptions& options)
      : filtered_(options.from.has_value()),
        from_(options.from ? AddressOfText(*options.from) : std::nullopt) {
    if (options.templates) {
      decoder_.emplace();
    }
  }

  void Add(const capture::ReceivedDatagram& datagram) {
    const std::lock_guard lock(mutex_);
    const bool wanted = !filtered_ || datagram.sender.address == from_;
    std::uint64_t& count = wanted ? figures_.datagrams : figures_.other_datagrams;
    std::vector<netflow::IpAddress>& senders = wanted ? senders_ : other_senders_;
    ++count;
    // A linear search in a vector keeps the order of first arrival, which a sorted set would lose.
    if (std::ranges::find(senders, datagram.sender.address) == senders.end()) {
      senders.push_back(datagram.sender.address);
    }
    const netflow::ExportHeaderRead header = netflow::ReadExportHeader(datagram.bytes);
    if (wanted) {
      loss_.Add(datagram.sender, header);
    }
    if (wanted && decoder_) {
      // The record counts are thrown away; decoding is done for the template state it leaves in
      // decoder_, which Figures reads at the end.
      netflow::RecordCounting counting;  // the check judges templates, not flows
      decoder_->Decode(datagram.sender, datagram.bytes, datagram.receive_time_ns, counting);
    }
    // sFlow is flagged apart and its version field is not added, so it cannot pass for a NetFlow
    // version. A datagram under two bytes is counted but has no version to add.
    if (wanted && header.version == netflow::ExportVersion::kSflow5) {
      figures_.sflow = true;
    } else if (wanted && datagram.bytes.size() >= 2) {
      figures_.versions.insert(header.version_field);
    }
  }

  std::uint64_t Wanted() const {
    const std::lock_guard lock(mutex_);
    return figures_.datagrams;
  }

  // The lock is held throughout, as the decoder and the loss totals are read here as well as the
  // copied figures. Addresses become text only at this point, which spares the listener thread
  // that work for each datagram.
  CheckFigures Figures() const {
    const std::lock_guard lock(mutex_);
    CheckFigures figures = figures_;
    std::ranges::transform(senders_, std::back_inserter(figures.senders), netflow::AddressText);
    std::ranges::transform(other_senders_, std::back_inserter(figures.other_senders),
                           netflow::AddressText);
    figures.lost = loss_.lost();
    figures.loss_percent = loss_.Percent();
    if (decoder_) {
      AddTemplates(*decoder_, figures);
    }
    return figures;
  }

 private:
  // An address typed as text; one that is none matches no sender.
  static std::optional<netflow::IpAddress> AddressOfText(const std::string& text) {
    std::array<std::uint8_t, 4> v4{};
    std::array<std::uint8_t, 16> v6{};
    // inet_pton returns 1 only for a complete numeric address, so a host name fails both attempts
    // and ends as no address.
    if (::inet_pton(AF_INET, text.c_str(), v4.data()) == 1) {
      return netflow::IpAddress::V4(v4);
    }
    if (::inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
      return netflow::IpAddress::Sender(v6);
    }
    return std::nullopt;
  }

  const bool filtered_;
  const std::optional<netflow::IpAddress> from_;
  mutable std::mutex mutex_;
  CheckFigures figures_;
  std::vector<netflow::IpAddress> senders_;  // in the order they first sent
  std::vector<netflow::IpAddress> other_senders_;
  CheckLoss loss_;
  std::optional<netflow::FlowDecoder> decoder_;  // with --templates
};

// Fractions are kept down to the clock's tick: 0.5 becomes 500 ms, not 0.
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
    // Rounded up, because 0.3 ms left would otherwise become a wait of 0 ms and the loop would
    // spin until the end.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<Clock::duration>(kPollInterval, end - now));
    // Anything but a timeout ends the wait, including the wake sent from the receiver's end
    // callback.
    if (waiter.WaitFor(wait) != StopWaiter::Outcome::kTimedOut) {
      return;
    }
    const std::uint64_t wanted = tally.Wanted();
    // With a minimum of 10/s and 5 s to listen, 50 datagrams settle the matter early, as the rate
    // over the whole wait is then certain.
    if (options.min_rate && wanted >= settling) {
      return;
    }
    // Only the first sighting moves the end, and never past the deadline. With 10 s allowed, a
    // first datagram at 2 s ends the wait near 3 s, and one at 9.5 s leaves it at 10 s. With
    // --templates the full time is used.
    if (!options.min_rate && !options.templates && wanted > 0 && !first_seen) {
      first_seen = true;
      end = std::min(deadline, Clock::now() + kSettleTime);
    }
  }
}

}  // namespace

CheckVerdict RunCheck(const CheckOptions& options) {
  // The tally and the waiter are declared before the receiver, whose callbacks refer to them, so
  // they are destroyed after it.
  CheckTally tally(options);
  StopWaiter waiter;
  const Clock::time_point start = Clock::now();
  std::optional<capture::DatagramReceiver> receiver;
  try {
    receiver.emplace(
        LiveReceiverOptions(options.bind, options.port, std::nullopt, options.watch),
        [&](capture::DatagramReceiver&, const capture::ReceivedDatagram& datagram) {
          tally.Add(datagram);
        },
        [&] { waiter.Wake(); });
  } catch (const capture::EIdCouldNotBindSocket& error) {
    return UnknownCheck(std::string(error.what()) + " (" + options.bind + ":" +
                        std::to_string(options.port) + ")");
  } catch (const capture::EWatchNeedsCapability& error) {
    return UnknownCheck(error.what());
  }
  WaitForVerdict(options, tally, waiter, start);
  receiver->Stop();
  CheckFigures figures = tally.Figures();
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.dropped = DroppedDatagrams(receiver->Counts());
  // A receiver that failed midway outweighs its figures: the result is UNKNOWN even if datagrams
  // had arrived.
  if (const std::optional<std::string> reason = receiver->EndedOnItsOwn()) {
    return UnknownCheck(*reason);
  }
  return JudgeCheck(figures, options);
}

}  // namespace cli
