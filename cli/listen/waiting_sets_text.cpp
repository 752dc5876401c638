/*
 * Renders each entry as one line ending in "\n", in the order given, so an empty span yields an
 * empty string.
 */
#include "cli/listen/waiting_sets_text.h"

#include "netflow/model/exporter_address.h"

namespace cli {

std::string WaitingSetsText(std::span<const netflow::WaitingEntry> waiting) {
  std::string text;
  for (const netflow::WaitingEntry& entry : waiting) {
    text += "waiting: " + std::to_string(entry.tally.sets) +
            (entry.tally.sets == 1 ? " set (" : " sets (") + std::to_string(entry.tally.bytes) +
            " bytes) for " + (entry.key.version == 10 ? "IPFIX" : "v9") + " template " +
            std::to_string(entry.key.template_id) + " of ";
    netflow::AppendEndpointText(text, entry.key.exporter.address, entry.key.exporter.port);
    // The same key field is worded by version: "domain" for 10, "source ID" for every other.
    text += (entry.key.version == 10 ? " domain " : " source ID ") +
            std::to_string(entry.key.domain) + "\n";
  }
  return text;
}

}  // namespace cli
