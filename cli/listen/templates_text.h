#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "netflow/templates/template_view.h"

namespace cli {

// The templates of every stream for people, each stream a heading and each template its lines
// and fields, then the sets waiting and what is wrong, as of now_ns. Empty when no stream has
// templates, held sets or a sampling source.
std::string TemplatesText(std::span<const netflow::TemplateStreamView> streams,
                          std::int64_t now_ns);

// The same as JSON, one object per line, told apart by "type": "stream", "template", "waiting"
// and "verdict". Times are ISO 8601 UTC, durations in seconds.
std::string TemplatesJson(std::span<const netflow::TemplateStreamView> streams,
                          std::int64_t now_ns);

}  // namespace cli
