// The clock and text functions for the UDR engine, over the same clock_text functions as the
// legacy exports. IntToDateStr returns VARCHAR(10), LeftStr a VARCHAR as large as its source.
#include "clock.h"
#include "clock_text.h"
#include "udr.h"
#include "udr_text.h"

namespace {

std::int32_t LocalTime() noexcept { return tevrak::PackLocalTime(tevrak::platform::ReadLocalClock()); }
std::int32_t LocalDate() noexcept { return tevrak::PackLocalDate(tevrak::platform::ReadLocalClock()); }
std::int32_t Tick() noexcept { return tevrak::TickAsInteger(tevrak::platform::ReadTickCount()); }

}  // namespace

TEVRAK_UDR_NULLARY(NowTime, LocalTime)
TEVRAK_UDR_NULLARY(NowDate, LocalDate)
TEVRAK_UDR_NULLARY(GetTick, Tick)

FB_UDR_BEGIN_FUNCTION(IntToDateStr)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, date));
FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(10), result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = in->dateNull ? FB_TRUE : FB_FALSE;
  tevrak::udr::SetText(out->result, in->dateNull ? std::string_view{} : tevrak::DashedDate(in->date).View());
}
FB_UDR_END_FUNCTION

// The first `count` bytes of the source, cut at a NUL as the legacy function's C string is.
FB_UDR_BEGIN_FUNCTION(LeftStr)
FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(tevrak::udr::kLongestText), source)(FB_INTEGER, count));
FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(tevrak::udr::kLongestText), result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = (in->sourceNull || in->countNull) ? FB_TRUE : FB_FALSE;
  std::string_view cut;
  if (!out->resultNull) {
    cut = tevrak::udr::TextUpToNul(in->source);
    cut = cut.substr(0, in->count > 0 ? static_cast<std::size_t>(in->count) : 0);
  }
  tevrak::udr::SetText(out->result, cut);
}
FB_UDR_END_FUNCTION
