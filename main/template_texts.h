#pragma once

#include <QString>

#include <cstdint>

#include "netflow/template_view.h"

// Short texts of the template state for the Exporters view's Templates pane.

// "port 2055 domain 0, v9": the stream within its exporter.
QString StreamText(const netflow::TemplateStream& stream);
// "active", "withdrawn", "expired", "evicted", "refused".
QString StateText(netflow::TemplateState state);
// Why the template's flows have no size, or "bytes and packets" where they have one.
QString SizeText(netflow::SizeGap gap);
// "options record 257, samplingInterval, sampler 3: 1:100", "v5 header: 1:10", "nowhere".
QString SamplingSourceText(const netflow::SamplingSource& source);
// "12", "variable".
QString FieldLengthText(std::uint16_t length);
