// SaveLog and SendData for the UDR engine, over the same output code as the legacy exports and
// with the same results: SaveLog folds every failure into -1, SendData returns the handle found
// whatever became of the send.
#include <string>

#include "output/log_line.h"
#include "output/send_text.h"
#include "boundary/udr/udr.h"
#include "boundary/udr/udr_text.h"

using tevrak::udr::AnyArgumentNull;
using tevrak::udr::DeclaredFields;
using tevrak::udr::Fields;
using tevrak::udr::ReadText;
using tevrak::udr::SetNull;
using tevrak::udr::Signature;
using tevrak::udr::WriteInteger;

namespace {

constexpr Signature kSaveLog{
    {SQL_VARYING, SQL_VARYING}, SQL_LONG, "SaveLog must be declared (VARCHAR, VARCHAR) RETURNS INTEGER"};
constexpr Signature kSendData{
    {SQL_VARYING, SQL_VARYING}, SQL_LONG, "SendData must be declared (VARCHAR, VARCHAR) RETURNS INTEGER"};

}  // namespace

FB_UDR_BEGIN_FUNCTION(SaveLog)
FB_UDR_CONSTRUCTOR, fields(DeclaredFields(status, metadata, kSaveLog)) {}

FB_UDR_EXECUTE_FUNCTION {
  const bool null = AnyArgumentNull(in, fields);
  SetNull(out, fields.result, null);
  WriteInteger(out, fields.result,
               null ? 0 : tevrak::SaveLogLine(ReadText(in, fields.arguments[0]), ReadText(in, fields.arguments[1])));
}

Fields fields{};  // set by the constructor the engine calls
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(SendData)
FB_UDR_CONSTRUCTOR, fields(DeclaredFields(status, metadata, kSendData)) {}

FB_UDR_EXECUTE_FUNCTION {
  const bool null = AnyArgumentNull(in, fields);
  SetNull(out, fields.result, null);
  WriteInteger(out, fields.result, 0);
  if (null) return;
  // The receiver takes the data with its NUL. Should this copy find no memory, the engine's
  // dispatcher reports it as the statement's error: no receiver was looked up yet.
  const std::string data(ReadText(in, fields.arguments[1]));
  WriteInteger(out, fields.result,
               tevrak::SendTextToClass(ReadText(in, fields.arguments[0]), data.c_str(), tevrak::kReceiverWaitBound));
}

Fields fields{};  // set by the constructor the engine calls
FB_UDR_END_FUNCTION
