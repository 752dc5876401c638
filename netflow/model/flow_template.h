#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "netflow/model/exporter_address.h"
#include "netflow/model/information_elements.h"

namespace netflow {

inline constexpr std::uint16_t kVariableLength = 65535;

struct FieldSpec {
  std::uint16_t id = 0;
  std::uint32_t enterprise = 0;
  std::uint16_t length = 0;  // kVariableLength: IPFIX variable-length field
  const ElementInfo* info = nullptr;
};

// A data template or options template as the exporter defined it.
struct FlowTemplate {
  std::uint16_t id = 0;
  bool is_options = false;
  std::vector<FieldSpec> fields;      // options templates: scope fields first
  std::size_t scope_fields = 0;       // options templates: how many of `fields` are scope
  std::size_t min_record_length = 0;  // a variable-length field counts its one length byte
  bool has_variable_length = false;
};

// Templates are the exporter's per source ID / observation domain; v9 and IPFIX keep apart.
struct TemplateKey {
  ExporterAddress exporter;
  std::uint32_t domain = 0;
  std::uint16_t template_id = 0;
  std::uint16_t version = 0;

  friend auto operator<=>(const TemplateKey&, const TemplateKey&) = default;
};

struct TemplateKeyHash {
  std::size_t operator()(const TemplateKey& key) const noexcept {
    const std::size_t h = ExporterAddressHash{}(key.exporter);
    return h ^ ((std::size_t{key.domain} << 20 ^ std::size_t{key.template_id} << 4 ^ key.version) *
                0x9E3779B97F4A7C15ull);
  }
};

// One export stream: a sender's address and port, its export version and its observation domain
// (IPFIX), source ID (v9) or engine type and id (v5); sFlow: version 0 and the sub-agent id.
// Template ids are the stream's own.
struct TemplateStream {
  ExporterAddress exporter;
  std::uint16_t version = 0;  // 5, 9, 10; 0: sFlow v5
  std::uint32_t domain = 0;

  friend auto operator<=>(const TemplateStream&, const TemplateStream&) = default;
};

inline TemplateStream StreamOf(const TemplateKey& key) {
  return {.exporter = key.exporter, .version = key.version, .domain = key.domain};
}

inline TemplateKey KeyOf(const TemplateStream& stream, std::uint16_t template_id) {
  return {.exporter = stream.exporter,
          .domain = stream.domain,
          .template_id = template_id,
          .version = stream.version};
}

struct TemplateStreamHash {
  std::size_t operator()(const TemplateStream& stream) const noexcept {
    return TemplateKeyHash{}(KeyOf(stream, 0));
  }
};

}  // namespace netflow
