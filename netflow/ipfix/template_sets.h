#pragma once

#include <cstdint>
#include <span>

#include "netflow/model/flow_template.h"

namespace netflow {

// What a template set says, one record at a time.
class TemplateSetHandler {
 public:
  virtual ~TemplateSetHandler() = default;
  virtual void OnTemplate(FlowTemplate&& definition) = 0;
  // IPFIX withdrawal of one template id; `all` withdraws every template of the set's kind.
  virtual void OnWithdrawal(std::uint16_t template_id, bool is_options, bool all) = 0;
};

// Each reads the body of one set (after its 4-byte header). Bytes too few for another record at
// the end are padding. Throws MalformedDatagram on a template with no fields, more fields than
// the set holds, or a template id below 256; templates before the fault are handed over.
void ReadV9TemplateSet(std::span<const std::uint8_t> body, TemplateSetHandler& handler);
void ReadV9OptionsTemplateSet(std::span<const std::uint8_t> body, TemplateSetHandler& handler);
void ReadIpfixTemplateSet(std::span<const std::uint8_t> body, bool is_options,
                          TemplateSetHandler& handler);

}  // namespace netflow
