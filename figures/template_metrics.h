#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "netflow/templates/template_view.h"

namespace figures {

// Prometheus families of the decoder's templates, a series per stream labelled exporter, port,
// domain and version as the other per-stream families: templates in force by kind, data sets
// waiting for a template and the oldest one's wait at now_ns, redefinitions and withdrawals of
// the templates remembered.
std::string RenderTemplateMetrics(std::span<const netflow::TemplateStreamView> streams,
                                  std::int64_t now_ns);

}  // namespace figures
