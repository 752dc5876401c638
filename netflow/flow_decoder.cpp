/*
 * Turns export datagrams into flow records for a sink, keeping the figures, templates and waiting
 * data sets that later datagrams depend on. Decode ages out old state, finds the sender's figures,
 * reads the header and takes the v5, sFlow or set-based path, with a Pass carrying what those
 * steps share. v9 and IPFIX sets define templates or hold data; data without its template waits
 * until AddTemplate stores that template. One record_ object is refilled from set to set, so a
 * sink must copy what it wants to keep. Malformed input ends as a mark in the summary, not as an
 * exception.
 */
#include "netflow/flow_decoder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "netflow/ipfix/data_records.h"
#include "netflow/ipfix/template_sets.h"
#include "netflow/model/field_value.h"
#include "netflow/model/malformed_datagram.h"
#include "netflow/sflow/sflow_datagram.h"
#include "netflow/sflow/sflow_flow_record.h"
#include "netflow/templates/template_state_reader.h"
#include "netflow/v5/netflow_v5.h"
#include "netflow/v5/v5_record.h"
#include "netflow/wire/padding.h"
#include "netflow/wire/set_layout.h"
#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

SamplingSource RateFrom(SamplingOrigin origin, std::uint64_t interval) {
  SamplingSource source;
  source.origin = origin;
  source.interval = interval;
  return source;
}

// Where the throw is caught decides how much is given up: one set in DecodeSets, one held set in
// AddTemplate, otherwise the rest of the datagram in Decode.
void Require(bool condition, const char* what) {
  if (!condition) {
    throw MalformedDatagram(what);
  }
}

}  // namespace

// The datagram being decoded.
struct FlowDecoder::Pass {
  std::span<const std::uint8_t> datagram;
  // Can change during the datagram: an options record may set system_init_ms here for the sets
  // after it.
  ExportContext context;
  ExporterFigures& figures;
  FlowRecordSink& sink;
  DatagramSummary summary;
};

// Carries what the template set readers find back into the decoder, together with the Pass that
// says whose template it is. It holds references only, so it must not outlive the DecodeSet call
// that makes it.
class FlowDecoder::TemplateHandler : public TemplateSetHandler {
 public:
  TemplateHandler(FlowDecoder& decoder, Pass& pass) : decoder_(decoder), pass_(pass) {}
  void OnTemplate(FlowTemplate&& definition) override {
    decoder_.AddTemplate(pass_, std::move(definition));
  }
  void OnWithdrawal(std::uint16_t template_id, bool is_options, bool all) override {
    decoder_.Withdraw(pass_, template_id, is_options, all);
  }

 private:
  FlowDecoder& decoder_;
  Pass& pass_;
};

DatagramSummary FlowDecoder::Decode(const ExporterAddress& exporter,
                                    std::span<const std::uint8_t> datagram,
                                    std::int64_t receive_utc_ns, FlowRecordSink& sink) {
  // Has to come before FiguresFor: a sender silent too long starts again from fresh figures, and
  // the reference taken next cannot be dropped by this aging.
  Expire(receive_utc_ns);
  ExporterFigures& figures = FiguresFor(exporter, receive_utc_ns);
  ++figures.datagrams;
  Pass pass{.datagram = datagram,
            .context = {.exporter = exporter,
                        .receive_utc_ns = receive_utc_ns,
                        .system_init_ms = figures.system_init_ms},
            .figures = figures,
            .sink = sink,
            .summary = {.header = ReadExportHeader(datagram)}};  // read in place, not copied
  const ExportHeaderRead& read = pass.summary.header;
  try {
    Require(datagram.size() >= 2, "datagram shorter than a version number");
    pass.summary.version = pass.context.version = read.version_field;
    // An unknown version counts as unsupported and leaves the summary's malformed mark unset,
    // although the header read carries a malformation for it.
    if (!read.version) {
      ++figures.unsupported_datagrams;
    } else if (*read.version == ExportVersion::kSflow5) {
      DecodeSflow(pass);  // its own reader checks every sample's length
    } else {
      // Only a missing header stops here. A wrong length is left to DecodeV5 and DecodeIpfix,
      // because v5 can still give its complete records.
      Require(read.header.has_value(), "export header cut short");
      switch (*read.version) {
        case ExportVersion::kV5:
          DecodeV5(pass, *read.header);
          break;
        case ExportVersion::kV9:
          DecodeV9(pass, *read.header);
          break;
        case ExportVersion::kIpfix:
          DecodeIpfix(pass, *read.header);
          break;
        case ExportVersion::kSflow5:
          break;
      }
    }
  } catch (const MalformedDatagram&) {
    pass.summary.malformed = true;
  } catch (const std::out_of_range&) {  // a load the checks above should have prevented
    pass.summary.malformed = true;
  }
  // One per datagram, however many of its sets failed.
  figures.malformed_datagrams += pass.summary.malformed ? 1 : 0;
  return pass.summary;
}

// Templates that age out are reported to the history before the history itself is aged. The loop
// removes the senders silent longest and stops once the oldest is recent enough.
void FlowDecoder::Expire(std::int64_t now_utc_ns) {
  waiting_.Expire(now_utc_ns);
  templates_.Expire(now_utc_ns);
  NoteDroppedTemplates(now_utc_ns);
  history_.Expire(now_utc_ns);
  while (figures_.OldestOlderThan(limits_.exporter_max_age_ns, now_utc_ns)) {
    figures_.PopOldest();
    ++exporters_forgotten_;
  }
}

ExporterFigures& FlowDecoder::FiguresFor(const ExporterAddress& exporter,
                                         std::int64_t receive_utc_ns) {
  ExporterFigures& figures = figures_.Touch(exporter, receive_utc_ns);
  // A limit of 0 acts as 1; otherwise the loop would drop the very entry whose reference is
  // returned.
  while (figures_.Size() > std::max<std::size_t>(limits_.exporters, 1)) {
    figures_.PopOldest();  // never the one just touched
    ++exporters_forgotten_;
  }
  return figures;
}

DecoderLimitFigures FlowDecoder::LimitFigures() const {
  return {.limits = limits_,
          .losses = {.templates = templates_.Losses(),
                     .waiting = waiting_.TotalLosses(),
                     .exporters_forgotten = exporters_forgotten_,
                     .loss_entries_forgotten = waiting_.LossEntriesForgotten()}};
}

// Hands over records first and judges the length last: a count of 30 with bytes for 10 records
// gives those 10, and then the datagram is marked malformed with their counts kept.
void FlowDecoder::DecodeV5(Pass& pass, const ExportHeader& header) {
  const auto datagram = pass.datagram;
  const auto count = static_cast<std::uint16_t>(header.header_records);
  pass.summary.header_count = count;
  pass.context.sys_uptime_ms = header.uptime_ms.value_or(0);
  pass.context.export_seconds = header.export_seconds;
  pass.context.domain = header.stream_id;  // engine type and engine id
  // Only the interval is used: a field of 0x4064 is mode 1 and interval 100. An interval of 0
  // states no rate, so an earlier one in the figures stays.
  const std::uint16_t sampling = DecodeV5Sampling(header.v5_sampling.value_or(0)).interval;
  if (sampling != 0) {
    pass.figures.sampling_interval = sampling;
    RecordSampling(pass.context, RateFrom(SamplingOrigin::kV5Header, sampling));
  }
  const std::size_t complete = std::min<std::size_t>(count, CompleteRecordCount(datagram.size()));
  pass.figures.records += complete;
  pass.summary.records += complete;
  pass.summary.own_records += complete;
  HandV5Records(pass, complete, count);
  // The complete records were handed over; the datagram is still not the length its count says.
  Require(!pass.summary.header.malformation, "v5 length differs from its count");
}

// Each complete record once: to the sink where it wants them, and into the export delay where it
// wants that, which wraps with the 32-bit uptime as the records' times do.
void FlowDecoder::HandV5Records(Pass& pass, std::size_t complete, std::uint16_t header_count) {
  const bool wanted = pass.sink.WantsRecords(5);
  const bool delay_wanted = pass.sink.WantsExportDelay();
  if (complete == 0 || (!wanted && !delay_wanted)) {
    return;
  }
  // The general record's list is this datagram's v5 one only while its records are handed over.
  struct RunEnd {
    // The destructor also runs when the sink throws, so the flag cannot stay set for a run with
    // other fields.
    bool& same;
    ~RunEnd() { same = false; }
  } run_end{record_.same_fields_as_last};
  V5Record::Shared general{.record = record_};
  const auto records = pass.datagram.subspan(kHeaderSize, complete * kRecordSize);
  const auto record_at = [records](std::size_t i) {
    return records.subspan(i * kRecordSize).first<kRecordSize>();
  };
  const std::uint32_t uptime = pass.context.sys_uptime_ms;
  const auto age = [uptime](std::span<const std::uint8_t, kRecordSize> record) {
    // The unsigned difference wraps and is then read as signed: uptime 100 and last 4,294,967,196
    // give 200 ms, and a last time 50 ms past the uptime gives -50. The smallest one is reported.
    return static_cast<std::int32_t>(uptime - ReadLast(record));
  };
  std::int32_t delay = std::numeric_limits<std::int32_t>::max();  // kept only with a record
  if (wanted) {
    for (std::size_t i = 0; i < complete; ++i) {
      const auto bytes = record_at(i);
      if (delay_wanted) {
        delay = std::min(delay, age(bytes));
      }
      const V5Record record(pass.context, header_count, bytes, general);
      // A sink that declines the v5 form gets the same record in the general form.
      if (!pass.sink.OnV5Record(record)) {
        pass.sink.OnFlowRecord(record.General());
      }
    }
  } else if (delay_wanted) {
    for (std::size_t i = 0; i < complete; ++i) {  // counted only: the delay is all there is to do
      delay = std::min(delay, age(record_at(i)));
    }
  }
  if (delay_wanted) {
    pass.summary.export_delay_ms = delay;
  }
}

void FlowDecoder::DecodeV9(Pass& pass, const ExportHeader& header) {
  pass.summary.header_count = static_cast<std::uint16_t>(header.header_records);
  pass.context.sys_uptime_ms = header.uptime_ms.value_or(0);
  pass.context.export_seconds = header.export_seconds;
  pass.context.domain = header.stream_id;
  DecodeSets(pass, kV9HeaderSize);
}

void FlowDecoder::DecodeIpfix(Pass& pass, const ExportHeader& header) {
  // Unlike v5, a wrong length rejects the message before a set is read. The next line relies on
  // this check, since it cuts the datagram to the stated length, which also drops the padding.
  Require(!pass.summary.header.malformation, "IPFIX length differs from the datagram");
  pass.datagram = pass.datagram.first(header.message_bytes);
  pass.context.export_seconds = header.export_seconds;
  pass.context.domain = header.stream_id;
  DecodeSets(pass, kIpfixHeaderSize);
}

void FlowDecoder::DecodeSflow(Pass& pass) {
  pass.summary.sflow = pass.context.sflow = true;
  ++pass.figures.sflow_datagrams;
  SflowRecords samples(pass.context, pass.sink, record_);
  // Runs on success and on malformed input alike, so samples handed over before the bad one still
  // count.
  const auto count = [&] {
    pass.summary.header_count = samples.samples().value_or(0);
    pass.summary.records = samples.flow_samples();
    pass.summary.counter_samples = samples.counter_samples();
    pass.figures.records += samples.flow_samples();
    pass.figures.counter_samples += samples.counter_samples();
    if (const auto rate = samples.sampling_rate()) {
      pass.figures.sampling_interval = *rate;
      RecordSampling(pass.context, RateFrom(SamplingOrigin::kSflowSample, *rate));
    }
  };
  try {
    ReadSflowDatagram(pass.datagram, samples);
  } catch (const MalformedDatagram&) {
    count();
    throw;
  }
  count();
}

// v9 and IPFIX sets share their framing: a 2-byte ID and a 2-byte length that counts the header.
// A set that cannot be decoded marks the datagram malformed, and the sets after it are still
// read; only a set length that leaves no next set ends the datagram.
void FlowDecoder::DecodeSets(Pass& pass, std::size_t header_size) {
  const auto datagram = pass.datagram;
  for (std::size_t offset = header_size; offset < datagram.size();) {
    // Tested first, because a tail of zeros would otherwise read as set ID 0 with length 0 and
    // fail the length check below.
    if (IsPadding(datagram.subspan(offset))) {
      return;
    }
    Require(datagram.size() - offset >= kSetHeaderSize, "set header cut short");
    const std::uint16_t set_id = LoadBig16(datagram, offset);
    const std::size_t length = LoadBig16(datagram, offset + 2);
    // A length of 4 is an empty set. With 0 the offset would never move, and with more than the
    // remaining bytes the body would run past the datagram.
    Require(length >= kSetHeaderSize && length <= datagram.size() - offset, "set length");
    try {
      DecodeSet(pass, set_id, datagram.subspan(offset + kSetHeaderSize, length - kSetHeaderSize));
    } catch (const MalformedDatagram&) {
      pass.summary.malformed = true;
    }
    offset += length;
  }
}

void FlowDecoder::DecodeSet(Pass& pass, std::uint16_t set_id, std::span<const std::uint8_t> body) {
  TemplateHandler handler(*this, pass);
  // The two versions number their template sets differently, so an id is matched together with the
  // version.
  const bool ipfix = pass.context.version == 10;
  if (set_id >= kMinDataSetId) {
    DecodeDataSet(pass, set_id, body);
  } else if (!ipfix && set_id == kV9TemplateSet) {
    ReadV9TemplateSet(body, handler);
  } else if (!ipfix && set_id == kV9OptionsTemplateSet) {
    ReadV9OptionsTemplateSet(body, handler);
  } else if (ipfix && (set_id == kIpfixTemplateSet || set_id == kIpfixOptionsTemplateSet)) {
    ReadIpfixTemplateSet(body, set_id == kIpfixOptionsTemplateSet, handler);
  }
  // Other set ids are reserved: skipped by their length.
}

void FlowDecoder::DecodeDataSet(Pass& pass, std::uint16_t template_id,
                                std::span<const std::uint8_t> body) {
  // A template id alone is not unique: the same id may mean something else for another sender,
  // domain or version.
  const TemplateKey key{.exporter = pass.context.exporter,
                        .domain = pass.context.domain,
                        .template_id = template_id,
                        .version = pass.context.version};
  const FlowTemplate* found = templates_.Find(key);
  if (found == nullptr) {
    // The context goes with the bytes, so the records later carry this datagram's times, not those
    // of the datagram that brings the template.
    waiting_.Hold(key, body, pass.context);
    ++pass.summary.held_sets;
    return;
  }
  DecodeRecords(pass, *found, body, pass.context);
}

void FlowDecoder::DecodeRecords(Pass& pass, const FlowTemplate& definition,
                                std::span<const std::uint8_t> body, const ExportContext& context) {
  DataRecordReader reader(definition, body);
  record_.context = &context;
  record_.template_id = definition.id;
  // Compared by address: a held set comes with its own context, so its flow records count in
  // summary.records but not in own_records.
  const bool own = &context == &pass.context;
  // Only the records of this run share a list: the flag never outlives it, thrown or not.
  struct RunEnd {
    bool& same;
    ~RunEnd() { same = false; }
  } run_end{record_.same_fields_as_last};
  record_.same_fields_as_last = false;
  const TemplateKey key{.exporter = context.exporter,
                        .domain = context.domain,
                        .template_id = definition.id,
                        .version = context.version};
  // Declared before the object that refers to it, as key is, so both still exist when its
  // destructor reports the count.
  std::uint64_t read = 0;
  // Counted also when the sink throws or a later record is malformed: those before were decoded.
  struct CountOnExit {
    TemplateHistory& history;
    const TemplateKey& key;
    const std::uint64_t& read;
    ~CountOnExit() { history.Decoded(key, read); }
  } count{history_, key, read};
  while (reader.Next(record_.fields)) {
    ++read;
    pass.summary.own_records += own ? 1 : 0;
    if (definition.is_options) {
      // Takes the pass's context even for a held set, so a boot time it reports serves the rest of
      // the datagram in hand.
      AbsorbOptions(pass.figures, pass.context, definition.id);
      continue;
    }
    ++pass.figures.records;
    ++pass.summary.records;
    pass.sink.OnFlowRecord(record_);
    // Set only after a record is handed over: the first of the run is seen with false, those after
    // it with true.
    record_.same_fields_as_last = true;
  }
}

void FlowDecoder::AddTemplate(Pass& pass, FlowTemplate&& definition) {
  const TemplateKey key{.exporter = pass.context.exporter,
                        .domain = pass.context.domain,
                        .template_id = definition.id,
                        .version = pass.context.version};
  const std::int64_t now_ns = pass.context.receive_utc_ns;
  const FlowTemplate* defined = templates_.Define(key, std::move(definition), now_ns);
  // Templates dropped by now reach the history before the outcome of this definition does.
  NoteDroppedTemplates(now_ns);
  if (defined == nullptr) {
    history_.Refused(key, definition, now_ns);  // Define leaves a refused definition as it was
    return;  // refused: its data sets wait, and go as held sets do
  }
  history_.Defined(key, *defined, now_ns);
  const FlowTemplate& stored = *defined;
  // Each held set is decoded on its own, so a bad one does not stop the next. Its failure counts
  // in the figures and leaves the present datagram's summary unmarked.
  for (HeldSet& held : waiting_.Release(key, pass.context.receive_utc_ns)) {
    // The boot time may have been learned since the set was held; a value the set already has is
    // kept.
    if (!held.context.system_init_ms) {
      held.context.system_init_ms = pass.figures.system_init_ms;
    }
    try {
      DecodeRecords(pass, stored, held.body, held.context);
    } catch (const MalformedDatagram&) {
      // The held set's own datagram was malformed; this one goes on.
      ++pass.figures.malformed_datagrams;
    }
  }
}

// is_options matters only when all templates go; there the history is told of each key the store
// returns. A single withdrawal is noted without asking whether the template was known.
void FlowDecoder::Withdraw(const Pass& pass, std::uint16_t template_id, bool is_options, bool all) {
  const TemplateKey key{.exporter = pass.context.exporter,
                        .domain = pass.context.domain,
                        .template_id = template_id,
                        .version = pass.context.version};
  const std::int64_t now_ns = pass.context.receive_utc_ns;
  if (all) {
    for (const TemplateKey& withdrawn : templates_.WithdrawAll(key, is_options)) {
      history_.Withdrawn(withdrawn, now_ns);
    }
  } else {
    templates_.Withdraw(key);
    history_.Withdrawn(key, now_ns);
  }
}

void FlowDecoder::NoteDroppedTemplates(std::int64_t now_ns) {
  templates_.TakeDropped(
      [&](const DroppedTemplate& dropped) { history_.Dropped(dropped, now_ns); });
}

// Files the rate by sender, version and domain, so domains of one sender can differ, while the
// figures keep one rate per sender. The source's own time is overwritten here, which is why
// callers need not fill it.
void FlowDecoder::RecordSampling(const ExportContext& context, SamplingSource source) {
  source.reported_ns = context.receive_utc_ns;
  history_.Sampled(
      TemplateStream{
          .exporter = context.exporter, .version = context.version, .domain = context.domain},
      source);
}

// The first rate present wins: the plain interval, then the random interval, then packets taken
// and skipped. rate_field remembers which one it was.
void FlowDecoder::AbsorbOptions(ExporterFigures& figures, ExportContext& context,
                                std::uint16_t template_id) {
  ++figures.options_records;
  const auto value = [this](std::uint16_t id) { return UnsignedOf(record_.Find(id)); };
  std::uint16_t rate_field = 0;
  if (const auto interval = value(ie::kSamplingInterval)) {
    figures.sampling_interval = *interval;
    rate_field = ie::kSamplingInterval;
  } else if (const auto random = value(ie::kSamplerRandomInterval)) {
    figures.sampling_interval = *random;
    rate_field = ie::kSamplerRandomInterval;
  } else if (const auto taken = value(ie::kSamplingPacketInterval); taken && *taken != 0) {
    // 1 packet taken and 99 skipped give (1 + 99) / 1 = 100; 3 and 10 give 13 / 3 = 4, rounded
    // down. A missing space counts as 0 and gives 1. The test for 0 above guards the division.
    figures.sampling_interval = (*taken + value(ie::kSamplingPacketSpace).value_or(0)) / *taken;
    rate_field = ie::kSamplingPacketInterval;
  }
  // Without a rate in this record the history is left alone, since the figures would only offer an
  // older interval.
  if (rate_field != 0) {
    const auto sampler = value(ie::kSamplerId);
    RecordSampling(context, {.origin = SamplingOrigin::kOptionsRecord,
                             .interval = figures.sampling_interval,
                             .field = rate_field,
                             .sampler_id = sampler ? sampler : value(ie::kSelectorId),
                             .options_template = template_id,
                             .reported_ns = 0});
  }
  // A flow sampler's mode codes deterministic and random as samplingAlgorithm does.
  if (const auto algorithm = value(ie::kSamplingAlgorithm)) {
    figures.sampling_algorithm = *algorithm;
  } else if (const auto mode = value(ie::kSamplerMode)) {
    figures.sampling_algorithm = *mode;
  }
  if (const auto init = value(ie::kSystemInitTimeMilliseconds)) {
    // The context serves later sets of this datagram; the figures serve later datagrams and held
    // sets that lack a value.
    figures.system_init_ms = context.system_init_ms = *init;
  }
}

// Returns a copy with the present counts of the template and waiting stores laid over it. A sender
// without figures starts from zeros, yet templates and sets still kept for it are counted.
ExporterFigures FlowDecoder::FiguresOf(const ExporterAddress& exporter) const {
  const ExporterFigures* found = figures_.Find(exporter);
  ExporterFigures figures = found != nullptr ? *found : ExporterFigures{};
  figures.templates_known = templates_.CountOf(exporter);
  figures.waiting_sets = 0;
  for (const auto& [key, tally] : waiting_.Tallies()) {
    // Tallies are kept per template key, so a sender's sets are summed over its domains and
    // template ids.
    figures.waiting_sets += key.exporter == exporter ? tally.sets : 0;
  }
  const WaitingLosses losses = waiting_.LossesOf(exporter);
  figures.waiting_sets_expired = losses.expired;
  figures.waiting_sets_evicted = losses.evicted;
  return figures;
}

std::vector<ExporterAddress> FlowDecoder::Exporters() const {
  std::vector<ExporterAddress> exporters;
  for (const auto& entry : figures_) {
    exporters.push_back(entry.key);
  }
  // Sorted so that the result does not depend on the order in which figures_ keeps its entries.
  std::sort(exporters.begin(), exporters.end());
  return exporters;
}

std::vector<WaitingEntry> FlowDecoder::Waiting() const {
  std::vector<WaitingEntry> entries;
  for (const auto& [key, tally] : waiting_.Tallies()) {
    entries.push_back(WaitingEntry{.key = key, .tally = tally});
  }
  return entries;
}

}  // namespace netflow

namespace netflow {

// Like the two methods below, builds its answer from the three stores through a reader that lives
// only for the call.
std::vector<TemplateStream> FlowDecoder::TemplateStreams() const {
  return TemplateStateReader(templates_, history_, waiting_).Streams();
}

TemplateStreamView FlowDecoder::TemplatesOf(const TemplateStream& stream) const {
  return TemplateStateReader(templates_, history_, waiting_).Of(stream);
}

std::vector<TemplateStreamView> FlowDecoder::TemplateViews(bool with_fields) const {
  return TemplateStateReader(templates_, history_, waiting_, with_fields).All();
}

}  // namespace netflow
