#include "timetext/time_text.h"

#include <cstdlib>
#include <iterator>

#include "text/decimal_text.h"
#include "text/short_text_writer.h"

namespace netflow {
namespace {

constexpr std::int64_t kMsPerMinute = 60'000;

void PutYear(ShortTextWriter& out, std::int64_t year) {
  if (year < 0 || year > 9999) {  // ISO 8601 expanded form: a sign and the digits
    out.Put(year < 0 ? '-' : '+');
    std::string digits;
    AppendDecimal(digits, static_cast<std::uint64_t>(year < 0 ? -year : year));
    out.Put(digits);
    return;
  }
  out.PutTwoDigits(static_cast<int>(year / 100));
  out.PutTwoDigits(static_cast<int>(year % 100));
}

void PutCivil(ShortTextWriter& out, const CivilTime& civil) {
  PutYear(out, civil.year);
  out.Put('-');
  out.PutTwoDigits(civil.month);
  out.Put('-');
  out.PutTwoDigits(civil.day);
  out.Put('T');
  out.PutTwoDigits(civil.hour);
  out.Put(':');
  out.PutTwoDigits(civil.minute);
  out.Put(':');
  out.PutTwoDigits(civil.second);
  out.Put('.');
  out.Put(static_cast<char>('0' + civil.millisecond / 100));
  out.PutTwoDigits(civil.millisecond % 100);
}

}  // namespace

void AppendIsoUtc(std::string& out, std::int64_t utc_ms) {
  ShortTextWriter writer(out);
  PutCivil(writer, ToCivil(LocalDateTime{utc_ms}));
  writer.Put('Z');
  writer.Flush();
}

void AppendIsoLocal(std::string& out, std::int64_t utc_ms, LocalDateTime local) {
  ShortTextWriter writer(out);
  PutCivil(writer, ToCivil(local));
  const std::int64_t offset_minutes = (local.ms - utc_ms) / kMsPerMinute;
  writer.Put(offset_minutes < 0 ? '-' : '+');
  const std::int64_t magnitude = std::llabs(offset_minutes);
  writer.PutTwoDigits(static_cast<int>(magnitude / 60 % 100));
  writer.Put(':');
  writer.PutTwoDigits(static_cast<int>(magnitude % 60));
  writer.Flush();
}

TimeText::TimeText(TimeMode mode, DateTimeFormat locale_format)
    : mode_(mode),
      locale_format_(std::move(locale_format)),
      milliseconds_from_end_(mode == TimeMode::kUtc   ? std::size(".000Z") - 2
                             : mode == TimeMode::kIso ? std::size(".000+00:00") - 2
                                                      : 0),
      slots_(std::make_unique<Slots>()) {}

bool TimeText::Fill(Slot& slot, std::int64_t second) {
  scratch_.clear();
  AppendPlain(scratch_, second * 1000);
  return slot.Keep(second, scratch_);
}

void TimeText::AppendPlain(std::string& out, std::int64_t utc_ms) {
  switch (mode_) {
    case TimeMode::kLocale:
      locale_format_.AppendTo(out, clock_.ToLocal(utc_ms));
      break;
    case TimeMode::kIso:
      AppendIsoLocal(out, utc_ms, clock_.ToLocal(utc_ms));
      break;
    case TimeMode::kUtc:
      AppendIsoUtc(out, utc_ms);
      break;
  }
}

}  // namespace netflow
