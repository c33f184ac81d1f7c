// The cheapest UDR functions there can be, one of each shape the module's functions have (the
// same messages, the same NULL handling), for measuring what the engine's call itself costs.
#include <string_view>

#include "boundary/udr/udr.h"
#include "boundary/udr/udr_text.h"

using tevrak::udr::AnyArgumentNull;
using tevrak::udr::DeclaredFields;
using tevrak::udr::Fields;
using tevrak::udr::ReadText;
using tevrak::udr::SetNull;
using tevrak::udr::WriteInteger;
using tevrak::udr::WriteText;

namespace {
constexpr ISC_LONG Zero() { return 0; }
constexpr ISC_LONG Same(ISC_LONG value) { return value; }
constexpr ISC_LONG First(ISC_LONG first, ISC_LONG) { return first; }
}  // namespace

FB_UDR_IMPLEMENT_ENTRY_POINT

TEVRAK_UDR_NULLARY(Identity0, Zero)
TEVRAK_UDR_UNARY(Identity1, Same)
TEVRAK_UDR_BINARY(Identity2, First)

// The shape of IntToDateStr: ten fixed bytes out.
FB_UDR_BEGIN_FUNCTION(IdentityDigits)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, value));
FB_UDR_MESSAGE(OutMessage, (FB_INTL_VARCHAR(10, 0), result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = in->valueNull ? FB_TRUE : FB_FALSE;
  tevrak::udr::SetText(out->result, in->valueNull ? std::string_view{} : std::string_view("0000-00-00"));
}
FB_UDR_END_FUNCTION

// The shape of LeftStr: the source back, whole.
FB_UDR_BEGIN_FUNCTION(IdentityText)
FB_UDR_CONSTRUCTOR,
    fields(DeclaredFields(status, metadata, {{SQL_VARYING, SQL_LONG}, SQL_VARYING, "(VARCHAR, INTEGER)"})) {}

FB_UDR_EXECUTE_FUNCTION {
  const bool null = AnyArgumentNull(in, fields);
  SetNull(out, fields.result, null);
  WriteText(status, out, fields.result, null ? std::string_view{} : ReadText(in, fields.arguments[0]));
}

Fields fields{};
FB_UDR_END_FUNCTION

// The shape of SaveLog and SendData: two texts in, an integer out.
FB_UDR_BEGIN_FUNCTION(IdentityTexts)
FB_UDR_CONSTRUCTOR,
    fields(DeclaredFields(status, metadata, {{SQL_VARYING, SQL_VARYING}, SQL_LONG, "(VARCHAR, VARCHAR)"})) {}

FB_UDR_EXECUTE_FUNCTION {
  const bool null = AnyArgumentNull(in, fields);
  SetNull(out, fields.result, null);
  WriteInteger(out, fields.result, null ? 0 : static_cast<ISC_LONG>(ReadText(in, fields.arguments[0]).size()));
}

Fields fields{};
FB_UDR_END_FUNCTION
