#pragma once

#include <vector>

#include "netflow/templates/template_history.h"
#include "netflow/templates/template_store.h"
#include "netflow/templates/template_view.h"
#include "netflow/templates/waiting_room.h"

namespace netflow {

// The decoder's template state, read into plain values.
class TemplateStateReader {
 public:
  TemplateStateReader(const TemplateStore& store, const TemplateHistory& history,
                      const WaitingRoom& waiting, bool with_fields = true)
      : store_(store), history_(history), waiting_(waiting), with_fields_(with_fields) {}

  // Every stream with templates, their history, held sets or a sampling source; sorted.
  std::vector<TemplateStream> Streams() const;
  TemplateStreamView Of(const TemplateStream& stream) const;
  // Of every stream of Streams(), in its order: the history is read once, not once a stream.
  std::vector<TemplateStreamView> All() const;

 private:
  // history_ids: the ids the history remembers for the stream, sorted or not.
  TemplateStreamView Of(const TemplateStream& stream, std::vector<std::uint16_t> history_ids) const;
  TemplateView TemplateOf(const TemplateKey& key, const SamplingSource& stream_sampling) const;

  const TemplateStore& store_;
  const TemplateHistory& history_;
  const WaitingRoom& waiting_;
  bool with_fields_;
};

}  // namespace netflow
