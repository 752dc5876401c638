#pragma once

#include <cstdint>

#include "timetext/local_date_time.h"

namespace netflow {

// Reads the local wall clock with milliseconds. The UTC offset is looked up once per UTC second
// (offsets change only at whole seconds), so the result is exact without a time-zone lookup per
// call. The cache makes an instance belong to one thread; make one per thread that needs the time.
class LocalClock {
 public:
  LocalDateTime Now();

  // The local wall-clock value of a UTC instant given in milliseconds since 1970.
  LocalDateTime ToLocal(std::int64_t utc_ms);

 private:
  std::int64_t cached_utc_second_ = 0;
  bool cache_valid_ = false;
  std::int64_t cached_offset_ms_ = 0;
};

}  // namespace netflow
