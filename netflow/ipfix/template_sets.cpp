/*
 * Walks v9 and IPFIX template sets record by record, building a FlowTemplate from each and moving
 * it to the handler. The readers share NewTemplate for the id check and AddField for the shortest
 * record length, which data record reading uses to tell records from padding. Their offset never
 * passes the end of the body, which keeps the unsigned subtraction for the remaining bytes from
 * wrapping. A bad count or id throws, ending the whole set.
 */
#include "netflow/ipfix/template_sets.h"

#include <utility>

#include "netflow/model/malformed_datagram.h"
#include "netflow/wire/set_layout.h"
#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

constexpr std::uint16_t kIpfixWithdrawAllTemplates = 2;
constexpr std::uint16_t kIpfixWithdrawAllOptionsTemplates = 3;
constexpr std::uint16_t kEnterpriseBit = 0x8000;

void Require(bool condition, const char* what) {
  if (!condition) {
    throw MalformedDatagram(what);
  }
}

// A field of length 0 is an empty field: exporters declare them (type 0, or an options scope
// of length 0), and the data records simply hold no bytes for them.
void AddField(FlowTemplate& definition, FieldSpec field) {
  // Enterprises number their elements themselves, so looking such an id up among the IANA elements
  // would give it a wrong type.
  if (field.enterprise == 0) {
    field.info = FindIanaElement(field.id);
  }
  if (field.length == kVariableLength) {
    definition.has_variable_length = true;
    // Even an empty variable-length value takes its one length byte: fields of 4, 4 and variable
    // length need at least 9 bytes.
    definition.min_record_length += 1;
  } else {
    definition.min_record_length += field.length;
  }
  definition.fields.push_back(field);
}

// v9 fields are type and length, 4 bytes each, `count` of them from `offset`.
std::size_t ReadV9Fields(std::span<const std::uint8_t> body, std::size_t offset, std::size_t count,
                         FlowTemplate& definition) {
  // One check covers the whole list because each v9 field takes 4 bytes: with 22 bytes left, 5
  // fields pass and 6 throw.
  Require(count <= (body.size() - offset) / 4, "more template fields than the set holds");
  for (std::size_t i = 0; i < count; ++i, offset += 4) {
    AddField(definition,
             FieldSpec{.id = LoadBig16(body, offset), .length = LoadBig16(body, offset + 2)});
  }
  return offset;
}

FlowTemplate NewTemplate(std::uint16_t id, bool is_options) {
  Require(id >= kMinDataSetId, "template id below 256");
  FlowTemplate definition;
  definition.id = id;
  definition.is_options = is_options;
  return definition;
}

// IPFIX field specifiers: 4 bytes, 8 with an enterprise number.
std::size_t ReadIpfixFields(std::span<const std::uint8_t> body, std::size_t offset,
                            std::size_t count, FlowTemplate& definition) {
  // Specifiers differ in size, so the space cannot be checked once for all of them as in v9.
  for (std::size_t i = 0; i < count; ++i) {
    Require(body.size() - offset >= 4, "more template fields than the set holds");
    const std::uint16_t raw_id = LoadBig16(body, offset);
    // The top bit only flags an enterprise number and is no part of the id: 0x8064 is element 100
    // with four more bytes to read.
    FieldSpec field{.id = static_cast<std::uint16_t>(raw_id & ~kEnterpriseBit),
                    .length = LoadBig16(body, offset + 2)};
    offset += 4;
    if ((raw_id & kEnterpriseBit) != 0) {
      Require(body.size() - offset >= 4, "more template fields than the set holds");
      field.enterprise = LoadBig32(body, offset);
      offset += 4;
    }
    AddField(definition, field);
  }
  return offset;
}

}  // namespace

void ReadV9TemplateSet(std::span<const std::uint8_t> body, TemplateSetHandler& handler) {
  std::size_t offset = 0;
  while (body.size() - offset >= 4) {
    FlowTemplate definition = NewTemplate(LoadBig16(body, offset), false);
    const std::uint16_t count = LoadBig16(body, offset + 2);
    Require(count != 0, "template with no fields");
    offset = ReadV9Fields(body, offset + 4, count, definition);
    handler.OnTemplate(std::move(definition));
  }
}

void ReadV9OptionsTemplateSet(std::span<const std::uint8_t> body, TemplateSetHandler& handler) {
  std::size_t offset = 0;
  while (body.size() - offset >= 6) {
    FlowTemplate definition = NewTemplate(LoadBig16(body, offset), true);
    // v9 gives both lengths in bytes, not fields: scope 4 and options 8 make three fields, the
    // first of them scope.
    const std::size_t scope_bytes = LoadBig16(body, offset + 2);
    const std::size_t option_bytes = LoadBig16(body, offset + 4);
    // The division below would round an uneven length down, and the next template would then be
    // read from the wrong place.
    Require(scope_bytes % 4 == 0 && option_bytes % 4 == 0, "options template length not fields");
    Require(scope_bytes + option_bytes != 0, "template with no fields");
    definition.scope_fields = scope_bytes / 4;
    offset = ReadV9Fields(body, offset + 6, (scope_bytes + option_bytes) / 4, definition);
    handler.OnTemplate(std::move(definition));
  }
}

void ReadIpfixTemplateSet(std::span<const std::uint8_t> body, bool is_options,
                          TemplateSetHandler& handler) {
  // Each kind has its own id for withdrawing everything, so id 2 in an options set is no
  // withdrawal of all and throws.
  const std::uint16_t withdraw_all =
      is_options ? kIpfixWithdrawAllOptionsTemplates : kIpfixWithdrawAllTemplates;
  std::size_t offset = 0;
  while (body.size() - offset >= 4) {
    const std::uint16_t id = LoadBig16(body, offset);
    const std::uint16_t count = LoadBig16(body, offset + 2);
    offset += 4;
    if (count == 0) {  // a withdrawal
      Require(id == withdraw_all || id >= kMinDataSetId, "template id below 256");
      handler.OnWithdrawal(id, is_options, id == withdraw_all);
      // A withdrawal is just these four bytes, without a scope count even in an options set, so
      // the next record starts here.
      continue;
    }
    FlowTemplate definition = NewTemplate(id, is_options);
    if (is_options) {
      Require(body.size() - offset >= 2, "more template fields than the set holds");
      // A scope count of 0 is an empty scope, as a v9 scope length of 0 is.
      definition.scope_fields = LoadBig16(body, offset);
      // The field count includes the scope fields: count 5 with scope count 2 leaves three option
      // fields.
      Require(definition.scope_fields <= count, "options template scope count");
      offset += 2;
    }
    offset = ReadIpfixFields(body, offset, count, definition);
    handler.OnTemplate(std::move(definition));
  }
}

}  // namespace netflow
