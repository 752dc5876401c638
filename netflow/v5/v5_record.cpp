/*
 * Makes the general view of a v5 record on demand, with laid_out in the shared state choosing
 * between a full build and a repoint.
 */
#include "netflow/v5/v5_record.h"

#include "netflow/v5/v5_fields.h"

namespace netflow {

const FlowRecord& V5Record::General() const {
  FlowRecord& record = general_.record;
  if (general_.laid_out) {
    RepointV5Fields(bytes_, record.fields);
    record.same_fields_as_last = true;
    return record;
  }
  ReadV5Fields(bytes_, record.fields);
  record.context = &context_;
  record.template_id = 0;
  record.same_fields_as_last = false;
  general_.laid_out = true;
  return record;
}

}  // namespace netflow
