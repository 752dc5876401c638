/*
 * Assembles sFlow version 5 datagrams from big-endian words. A factory writes the header, each
 * sample call appends to a separate buffer and raises a count, and Build joins header, count and
 * samples. Keeping the count apart until then lets samples be added freely, or a false count be
 * stated.
 */
#include "tests/support/sflow_datagram.h"

#include "tests/support/flow_datagram.h"

namespace test_support {
namespace {

constexpr std::uint32_t kSubAgent = 7;
constexpr std::uint32_t kUptimeMs = 123'456;

Bytes Opaque(const Bytes& bytes) {
  // The length word gives the unpadded size. 14 bytes get (4 - 2) % 4 = 2 of padding, 20 in all
  // with the length; the outer % 4 makes the padding 0, not 4, for a size such as 16.
  return Cat({Be(bytes.size(), 4), bytes, Bytes((4 - bytes.size() % 4) % 4)});
}

Bytes Header(std::uint32_t type, const Bytes& agent, std::uint32_t sequence) {
  return Cat({Be(5, 4), Be(type, 4), agent, Be(kSubAgent, 4), Be(sequence, 4), Be(kUptimeMs, 4)});
}

}  // namespace

SflowDatagram SflowDatagram::V4Agent(std::array<std::uint8_t, 4> agent, std::uint32_t sequence) {
  SflowDatagram datagram;
  datagram.header_ = Header(1, Bytes(agent.begin(), agent.end()), sequence);
  return datagram;
}

SflowDatagram SflowDatagram::V6Agent(const std::array<std::uint8_t, 16>& agent,
                                     std::uint32_t sequence) {
  SflowDatagram datagram;
  datagram.header_ = Header(2, Bytes(agent.begin(), agent.end()), sequence);
  return datagram;
}

SflowDatagram& SflowDatagram::FlowSample(const SflowFlowSampleDef& sample) {
  // This word is the number of flow records that follow, 0 or 1. An empty header therefore still
  // gives a well-formed sample.
  Bytes records = Be(sample.header.empty() ? 0 : 1, 4);
  if (!sample.header.empty()) {
    const Bytes raw = Cat({Be(sample.header_protocol, 4), Be(sample.frame_length, 4), Be(4, 4),
                           Opaque(sample.header)});
    // The record length covers the padding too: a 14-byte header makes raw 12 + 20 = 32 bytes.
    records = Cat({records, Be(1, 4), Be(raw.size(), 4), raw});
  }
  const Bytes counts =
      Cat({Be(sample.sampling_rate, 4), Be(sample.sample_pool, 4), Be(sample.drops, 4)});
  // The expanded form gives the source and each interface two words, a type or format (0 here) and
  // then the index; the compact form packs both into one word.
  if (sample.expanded) {
    return Sample(3, Cat({Be(sample.sequence, 4), Be(0, 4), Be(sample.source_index, 4), counts,
                          Be(0, 4), Be(sample.input, 4), Be(0, 4), Be(sample.output, 4), records}));
  }
  return Sample(1, Cat({Be(sample.sequence, 4), Be(sample.source_index, 4), counts,
                        Be(sample.input, 4), Be(sample.output, 4), records}));
}

SflowDatagram& SflowDatagram::CounterSample(bool expanded) {
  const Bytes source = expanded ? Cat({Be(0, 4), Be(3, 4)}) : Be(3, 4);
  // The stated 88 bytes are the interface index, 4, plus 84 zero bytes for the remaining counters.
  const Bytes generic_interface = Cat({Be(1, 4), Be(88, 4), Be(3, 4), Bytes(84)});
  return Sample(expanded ? 4 : 2, Cat({Be(1, 4), source, Be(1, 4), generic_interface}));
}

// An overriding length changes just the stated value; the whole body is still appended and the
// sample still counted.
SflowDatagram& SflowDatagram::Sample(std::uint32_t format, const Bytes& body,
                                     std::optional<std::uint32_t> length) {
  samples_ = Cat({samples_, Be(format, 4), Be(length.value_or(body.size()), 4), body});
  ++sample_count_;
  return *this;
}

SflowDatagram& SflowDatagram::SampleCount(std::uint32_t count) {
  stated_count_ = count;
  return *this;
}

Bytes SflowDatagram::Build() const {
  return Cat({header_, Be(stated_count_.value_or(sample_count_), 4), samples_});
}

}  // namespace test_support
