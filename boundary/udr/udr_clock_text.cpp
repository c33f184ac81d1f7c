// The clock and text functions for the UDR engine, over the same clock_text functions as the
// legacy exports. IntToDateStr returns VARCHAR(10), LeftStr the VARCHAR its declaration gives.
#include "platform/clock.h"
#include "clock_text/clock_text.h"
#include "boundary/udr/udr.h"
#include "boundary/udr/udr_text.h"

using tevrak::udr::AnyArgumentNull;
using tevrak::udr::DeclaredFields;
using tevrak::udr::Fields;
using tevrak::udr::ReadInteger;
using tevrak::udr::ReadText;
using tevrak::udr::SetNull;
using tevrak::udr::SetText;
using tevrak::udr::Signature;
using tevrak::udr::WriteText;

namespace {

constexpr Signature kLeftStr{
    {SQL_VARYING, SQL_LONG}, SQL_VARYING, "LeftStr must be declared (VARCHAR, INTEGER) RETURNS VARCHAR"};

std::int32_t LocalTime() noexcept { return tevrak::PackLocalTime(tevrak::platform::ReadLocalClock()); }
std::int32_t LocalDate() noexcept { return tevrak::PackLocalDate(tevrak::platform::ReadLocalClock()); }
std::int32_t Tick() noexcept { return tevrak::TickAsInteger(tevrak::platform::ReadTickCount()); }

}  // namespace

TEVRAK_UDR_NULLARY(NowTime, LocalTime)
TEVRAK_UDR_NULLARY(NowDate, LocalDate)
TEVRAK_UDR_NULLARY(GetTick, Tick)

// Ten bytes in character set NONE (0), which the engine converts to whatever character set the
// declaration has: in a UTF8 database a VARCHAR(10) of the declared set would hold 10 / 4 characters.
FB_UDR_BEGIN_FUNCTION(IntToDateStr)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, date));
FB_UDR_MESSAGE(OutMessage, (FB_INTL_VARCHAR(10, 0), result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = in->dateNull ? FB_TRUE : FB_FALSE;
  SetText(out->result, in->dateNull ? std::string_view{} : tevrak::DashedDate(in->date).View());
}
FB_UDR_END_FUNCTION

// The first `count` bytes of the source, cut at a NUL as the legacy function's C string is.
FB_UDR_BEGIN_FUNCTION(LeftStr)
FB_UDR_CONSTRUCTOR, fields(DeclaredFields(status, metadata, kLeftStr)) {}

FB_UDR_EXECUTE_FUNCTION {
  const bool null = AnyArgumentNull(in, fields);
  std::string_view cut;
  if (!null) {
    const ISC_LONG count = ReadInteger(in, fields.arguments[1]);
    cut = ReadText(in, fields.arguments[0]).substr(0, count > 0 ? static_cast<std::size_t>(count) : 0);
  }
  SetNull(out, fields.result, null);
  WriteText(status, out, fields.result, cut);
}

Fields fields{};  // set by the constructor the engine calls
FB_UDR_END_FUNCTION
