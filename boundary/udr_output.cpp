// SaveLog and SendData for the UDR engine, over the same output code as the legacy exports and
// with the same results: SaveLog folds every failure into -1, SendData returns the handle found
// whatever became of the send.
#include <string>

#include "log_line.h"
#include "send_text.h"
#include "udr.h"
#include "udr_text.h"

using tevrak::udr::kLongestText;
using tevrak::udr::TextUpToNul;

FB_UDR_BEGIN_FUNCTION(SaveLog)
FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(kLongestText), fileName)(FB_VARCHAR(kLongestText), line));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = (in->fileNameNull || in->lineNull) ? FB_TRUE : FB_FALSE;
  out->result = 0;
  if (out->resultNull) return;
  try {
    tevrak::AppendLogLine(std::string(TextUpToNul(in->fileName)), std::string(TextUpToNul(in->line)));
  } catch (...) {
    out->result = -1;
  }
}
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(SendData)
FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(kLongestText), className)(FB_VARCHAR(kLongestText), data));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));
FB_UDR_EXECUTE_FUNCTION {
  out->resultNull = (in->classNameNull || in->dataNull) ? FB_TRUE : FB_FALSE;
  out->result = 0;
  if (out->resultNull) return;
  // The receiver takes the data with its NUL. Should this copy find no memory, the engine's
  // dispatcher reports it as the statement's error: no handle was looked up yet.
  const std::string data(TextUpToNul(in->data));
  out->result = tevrak::SendTextToClass(TextUpToNul(in->className), data.c_str(), tevrak::kReceiverWaitBound);
}
FB_UDR_END_FUNCTION
