/*
 * Turns template state from the decoder into short display texts. The functions hold no state and
 * depend only on their arguments; the stream and sampling texts are put together from the small
 * helpers at the top.
 */
#include "main/template_texts.h"

#include "main/qt_text.h"
#include "netflow/information_elements.h"

namespace {

// Version 0 stands for sFlow here and 10 is IPFIX's own version number; others show as they are, 9
// as "v9".
QString VersionText(std::uint16_t version) {
  switch (version) {
    case 0:
      return QStringLiteral("sFlow");
    case 10:
      return QStringLiteral("IPFIX");
    default:
      return QStringLiteral("v%1").arg(version);
  }
}

QString ElementText(std::uint16_t id) {
  return FromUtf8(netflow::ElementName(0, id, netflow::FindIanaElement(id)));
}

QString Interval(const netflow::SamplingSource& source) {
  // An interval that isn't known shows as "1:?", which keeps it apart from a known 1:1.
  return source.interval ? QStringLiteral("1:%1").arg(GroupedNumber(*source.interval))
                         : QStringLiteral("1:?");
}

}  // namespace

QString StreamText(const netflow::TemplateStream& stream) {
  return QStringLiteral("port %1 domain %2, %3")
      .arg(stream.exporter.port)
      .arg(stream.domain)
      .arg(VersionText(stream.version));
}

QString StateText(netflow::TemplateState state) {
  switch (state) {
    case netflow::TemplateState::kActive:
      return QStringLiteral("active");
    case netflow::TemplateState::kWithdrawn:
      return QStringLiteral("withdrawn");
    case netflow::TemplateState::kExpired:
      return QStringLiteral("expired");
    case netflow::TemplateState::kEvicted:
      return QStringLiteral("evicted");
    case netflow::TemplateState::kRefused:
      return QStringLiteral("refused");
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new state has no text.
  return {};
}

QString SizeText(netflow::SizeGap gap) {
  // The byte counter decides: flows without one are called empty even if they count packets, while
  // a missing packet counter still leaves a size.
  switch (gap) {
    case netflow::SizeGap::kNone:
      return QStringLiteral("bytes and packets");
    case netflow::SizeGap::kNoByteCounter:
      return QStringLiteral("empty: packets, no byte counter");
    case netflow::SizeGap::kNoPacketCounter:
      return QStringLiteral("bytes, no packet counter");
    case netflow::SizeGap::kNoCounters:
      return QStringLiteral("empty: no byte or packet counter");
    case netflow::SizeGap::kFirewallEvents:
      return QStringLiteral("empty: firewall events (NSEL), no traffic counters");
    case netflow::SizeGap::kNatEvents:
      return QStringLiteral("empty: NAT events, no traffic counters");
    case netflow::SizeGap::kOptionsTemplate:
      return QStringLiteral("empty: options, not flows");
  }
  return {};
}

QString SamplingSourceText(const netflow::SamplingSource& source) {
  // The origin tells which members of the source are used: the field alone for a template field,
  // the options template and optional sampler for an options record.
  switch (source.origin) {
    case netflow::SamplingOrigin::kNowhere:
      return QStringLiteral("nowhere: taken as unsampled");
    case netflow::SamplingOrigin::kV5Header:
      return QStringLiteral("v5 header: %1").arg(Interval(source));
    case netflow::SamplingOrigin::kSflowSample:
      return QStringLiteral("sFlow samples: %1").arg(Interval(source));
    case netflow::SamplingOrigin::kTemplateField:
      // No interval is given, since it can differ from record to record.
      return QStringLiteral("its own field %1, record by record").arg(ElementText(source.field));
    case netflow::SamplingOrigin::kOptionsRecord: {
      QString text = QStringLiteral("options template %1, %2")
                         .arg(source.options_template)
                         .arg(ElementText(source.field));
      // The sampler part is left out when there is none: interval 100 ends in "sampler 3: 1:100"
      // with sampler 3, and in ": 1:100" without.
      if (source.sampler_id) {
        text += QStringLiteral(", sampler %1").arg(*source.sampler_id);
      }
      return text + QStringLiteral(": ") + Interval(source);
    }
  }
  return {};
}

QString FieldLengthText(std::uint16_t length) {
  // In IPFIX templates, length 65535 marks a variable-length field.
  return length == 65535 ? QStringLiteral("variable") : QString::number(length);
}
