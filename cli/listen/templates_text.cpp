/*
 * Renders the template views of each stream as indented text or as JSON lines. Both forms go
 * through the streams in the order given, and within a stream through its templates and then its
 * waiting sets. The text form puts a stream's verdicts under that stream, while the JSON form
 * judges all streams together and puts the verdicts last. Times are in nanoseconds, and a zero
 * time stands for one that is not known or has not happened. The caller passes now_ns once, so
 * every wait in one output is measured against the same moment.
 */
#include "cli/listen/templates_text.h"

#include "figures/figure_text.h"
#include "netflow/model/exporter_address.h"
#include "netflow/templates/template_verdicts.h"
#include "report/template_texts.h"
#include "text/json_text.h"
#include "timetext/time_text.h"

namespace cli {
namespace {

using netflow::TemplateStreamView;
using netflow::TemplateView;

constexpr std::int64_t kNanosPerMilli = 1'000'000;

std::string Iso(std::int64_t ns) {
  std::string text;
  // Integer division drops what is below a millisecond: 1'999'999 ns is passed on as 1.
  netflow::AppendIsoUtc(text, ns / kNanosPerMilli);
  return text;
}

std::string Seconds(std::int64_t ns) {
  std::string text;
  // Divides as a double to keep the fraction: 1'500'000'000 ns becomes 1.5.
  netflow::AppendJsonNumber(text, static_cast<double>(ns) / 1e9);
  return text;
}

// --- text

std::string TemplateHeading(const TemplateView& view) {
  std::string text = "  template " + std::to_string(view.id) + " " +
                     std::string(netflow::TemplateKindName(view.kind));
  // Active is the normal case and goes unmentioned. Any other state is named, with the time the
  // template went when that is known.
  if (view.state != netflow::TemplateState::kActive) {
    text += ", " + std::string(netflow::TemplateStateName(view.state));
    if (view.gone_ns != 0) {
      text += " " + Iso(view.gone_ns);
    }
  }
  text += ": " + figures::CountText(view.defined_fields, "field", "fields");
  // A view may come without its fields, as the caller can ask for views that leave them out. The
  // count above is then still right, because it comes from defined_fields and not from the list.
  if (!view.fields.empty()) {
    text += ", " + figures::CountText(view.record_length, "byte", "bytes") + " a record at least";
  }
  text += "; first seen " + (view.first_seen_ns != 0 ? Iso(view.first_seen_ns) : "unknown");
  // A template defined only once has had no refresh to report.
  if (view.definitions > 1) {
    text += ", refreshed " + Iso(view.last_refreshed_ns);
  }
  if (view.refresh_interval_ns) {
    text += " (" + netflow::WaitText(*view.refresh_interval_ns) + " after the one before)";
  }
  text += "; " + figures::CountText(view.records, "record", "records") + " decoded; redefined " +
          figures::CountText(view.redefinitions, "time", "times") + ", withdrawn " +
          figures::CountText(view.withdrawals, "time", "times") + "\n";
  return text;
}

std::string TemplateLines(const TemplateView& view) {
  std::string text = TemplateHeading(view);
  for (std::size_t i = 0; i < view.fields.size(); ++i) {
    // Fields are numbered from 1 in the order of the view, so the first reads "1.".
    text += "    " + std::to_string(i + 1) + ". " + netflow::FieldText(view.fields[i]) + "\n";
  }
  // Size and sampling matter only for templates that describe flows and are still in use, so
  // options templates and those no longer active end after their fields.
  if (view.state == netflow::TemplateState::kActive && view.kind == netflow::TemplateKind::kData) {
    if (view.size_gap != netflow::SizeGap::kNone) {
      text += "    size: " + netflow::SizeGapText(view.size_gap) + "\n";
    }
    // The stream's heading says where the rate of the others comes from.
    if (view.sampling.origin == netflow::SamplingOrigin::kTemplateField) {
      text += "    sampling: " + netflow::SamplingText(view.sampling) + "\n";
    }
  }
  return text;
}

std::string StreamLines(const TemplateStreamView& stream, std::int64_t now_ns) {
  std::string text = "templates of " + netflow::StreamText(stream.stream) + ": " +
                     figures::CountText(stream.templates.size(), "template", "templates") +
                     "; sampling " + netflow::SamplingText(stream.sampling) + "\n";
  for (const TemplateView& view : stream.templates) {
    text += TemplateLines(view);
  }
  for (const netflow::WaitingView& waiting : stream.waiting) {
    text += "  waiting: " + figures::CountText(waiting.sets, "set", "sets") + " (" +
            figures::CountText(waiting.bytes, "byte", "bytes") + ") for template " +
            std::to_string(waiting.template_id) + ", the oldest for " +
            netflow::WaitText(now_ns - waiting.oldest_ns) + "\n";
  }
  // Judged one stream at a time here, so that each verdict can stand below the templates it speaks
  // of.
  for (const netflow::TemplateVerdict& verdict : netflow::JudgeTemplates(stream, now_ns)) {
    text += "  verdict: " + verdict.text + "\n";
  }
  return text;
}

// --- JSON

class JsonObject {
 public:
  JsonObject() = default;
  // Puts "type" first: JsonObject("stream") starts as {"type":"stream" and stays open for further
  // keys.
  explicit JsonObject(const char* type) { Text("type", type); }
  JsonObject& Text(const char* key, std::string_view value) {
    Key(key);
    netflow::AppendJsonString(out_, value);
    return *this;
  }
  // The value goes in as it is, so it must already be valid JSON, such as a number, null, an array
  // or a finished object. Plain text belongs in Text, which quotes it.
  JsonObject& Raw(const char* key, const std::string& value) {
    Key(key);
    out_ += value;
    return *this;
  }
  JsonObject& Number(const char* key, std::uint64_t value) {
    return Raw(key, std::to_string(value));
  }
  // Zero becomes null, so a reader does not take it for a moment in 1970.
  JsonObject& Time(const char* key, std::int64_t ns) {
    return ns != 0 ? Text(key, Iso(ns)) : Raw(key, "null");
  }
  // Closes a copy and leaves out_ open, so keys can still be added afterwards. An object without
  // keys gives {}.
  std::string Object() const { return (out_.empty() ? "{" : out_) + "}"; }
  std::string Line() const { return Object() + "\n"; }

 private:
  void Key(const char* key) {
    // An empty out_ means no key has been written yet, so the first key opens the object and each
    // later one follows a comma. Repeated keys are not noticed; callers must use each once.
    out_ += out_.empty() ? "{" : ",";
    netflow::AppendJsonString(out_, key);
    out_ += ':';
  }
  std::string out_;
};

// The keys shared by every line type. They let a reader match template, waiting and verdict lines
// to their stream, since each line stands alone.
JsonObject StreamObject(const char* type, const netflow::TemplateStream& stream) {
  JsonObject object(type);
  object.Text("exporter", netflow::AddressText(stream.exporter.address))
      .Number("port", stream.exporter.port)
      .Number("version", stream.version)
      .Number("domain", stream.domain);
  return object;
}

std::string SamplingJson(const netflow::SamplingSource& source) {
  // Absence is told in two ways: by an empty optional, or by zero for field and options_template.
  // A sampler_id that is present and 0 therefore prints 0, while a field of 0 prints null. The
  // value_or(0) only fills the argument and is not shown when the value is absent.
  const auto number = [](std::uint64_t value, bool present) {
    return present ? std::to_string(value) : std::string("null");
  };
  return JsonObject()
      .Text("source", netflow::SamplingOriginName(source.origin))
      .Raw("interval", number(source.interval.value_or(0), source.interval.has_value()))
      .Raw("field", number(source.field, source.field != 0))
      .Raw("sampler_id", number(source.sampler_id.value_or(0), source.sampler_id.has_value()))
      .Raw("options_template", number(source.options_template, source.options_template != 0))
      .Object();
}

std::string FieldsJson(const TemplateView& view) {
  std::string text = "[";
  for (const netflow::TemplateField& field : view.fields) {
    // The text starts as "[", so a size of 1 means no element yet and no comma.
    text += text.size() > 1 ? "," : "";
    text += "{\"id\":" + std::to_string(field.id) +
            ",\"enterprise\":" + std::to_string(field.enterprise) + ",\"length\":" +
            (field.length == netflow::kVariableLength ? "null" : std::to_string(field.length)) +
            ",\"name\":";
    netflow::AppendJsonString(text, field.name);
    text += ",\"v9_name\":";
    if (field.v9_name.empty()) {
      text += "null";
    } else {
      netflow::AppendJsonString(text, field.v9_name);
    }
    text += std::string(",\"scope\":") + (field.scope ? "true" : "false") +
            ",\"known\":" + (field.known ? "true" : "false") + "}";
  }
  return text + "]";
}

// Unlike Time, this has no null for a zero entry; a template never redefined gives [].
std::string TimesJson(const std::vector<std::int64_t>& times) {
  std::string text = "[";
  for (const std::int64_t at : times) {
    text += text.size() > 1 ? "," : "";
    netflow::AppendJsonString(text, Iso(at));
  }
  return text + "]";
}

std::string TemplateJson(const netflow::TemplateStream& stream, const TemplateView& view) {
  JsonObject object = StreamObject("template", stream);
  object.Number("template_id", view.id)
      .Text("kind", netflow::TemplateKindName(view.kind))
      .Text("state", netflow::TemplateStateName(view.state))
      .Number("field_count", view.defined_fields)
      .Raw("fields", FieldsJson(view))
      .Time("first_seen", view.first_seen_ns)
      .Time("last_refreshed", view.last_refreshed_ns)
      .Raw("refresh_interval_s",
           view.refresh_interval_ns ? Seconds(*view.refresh_interval_ns) : "null")
      .Number("definitions", view.definitions)
      .Number("records", view.records)
      .Number("redefinitions", view.redefinitions)
      .Raw("redefined", TimesJson(view.redefined_ns))
      .Number("withdrawals", view.withdrawals)
      .Time("gone", view.gone_ns);
  // The same condition as in the text form. Both keys below are written either way, with null
  // where they do not apply, so all template lines have the same keys.
  const bool flows =
      view.state == netflow::TemplateState::kActive && view.kind == netflow::TemplateKind::kData;
  // The quotes are added by hand without escaping, so SizeGapName must return names that need
  // none.
  object.Raw("size_gap",
             flows ? "\"" + std::string(netflow::SizeGapName(view.size_gap)) + "\"" : "null");
  object.Raw("sampling", flows ? SamplingJson(view.sampling) : "null");
  return object.Line();
}

std::string StreamJson(const TemplateStreamView& stream, std::int64_t now_ns) {
  std::uint64_t sets = 0;
  std::int64_t oldest = 0;
  for (const netflow::WaitingView& waiting : stream.waiting) {
    sets += waiting.sets;
    // The longest wait among the stream's entries: waits of 4 s and 7 s give 7 s. Starting from 0
    // keeps the result from going negative if the clock was set back; waited_s in the waiting
    // lines has no such floor.
    oldest = std::max(oldest, now_ns - waiting.oldest_ns);
  }
  std::string text = StreamObject("stream", stream.stream)
                         .Text("protocol", netflow::ProtocolName(stream.stream.version))
                         .Number("templates", stream.templates.size())
                         .Number("waiting_sets", sets)
                         .Raw("oldest_wait_s", sets > 0 ? Seconds(oldest) : "null")
                         .Raw("sampling", SamplingJson(stream.sampling))
                         .Line();
  for (const TemplateView& view : stream.templates) {
    text += TemplateJson(stream.stream, view);
  }
  for (const netflow::WaitingView& waiting : stream.waiting) {
    text += StreamObject("waiting", stream.stream)
                .Number("template_id", waiting.template_id)
                .Number("sets", waiting.sets)
                .Number("bytes", waiting.bytes)
                .Time("oldest", waiting.oldest_ns)
                .Raw("waited_s", Seconds(now_ns - waiting.oldest_ns))
                .Line();
  }
  return text;
}

}  // namespace

std::string TemplatesText(std::span<const TemplateStreamView> streams, std::int64_t now_ns) {
  std::string text;
  for (const TemplateStreamView& stream : streams) {
    text += StreamLines(stream, now_ns);
  }
  return text;
}

std::string TemplatesJson(std::span<const TemplateStreamView> streams, std::int64_t now_ns) {
  std::string text;
  for (const TemplateStreamView& stream : streams) {
    text += StreamJson(stream, now_ns);
  }
  // All streams are judged in one call, so each verdict carries its own stream to name in its
  // line.
  for (const netflow::TemplateVerdict& verdict : netflow::JudgeTemplates(streams, now_ns)) {
    JsonObject object = StreamObject("verdict", verdict.stream);
    object.Text("finding", netflow::TemplateFindingName(verdict.finding));
    // A template_id of 0 means the verdict names no single template.
    object.Raw("template_id",
               verdict.template_id != 0 ? std::to_string(verdict.template_id) : "null");
    text += object.Text("text", verdict.text).Line();
  }
  return text;
}

}  // namespace cli
