// SaveLog and SendData: the two ways out of the database. Neither lets anything reach the
// server: SaveLog folds every failure into -1, SendData returns the handle it found whatever
// became of the send.
#include "boundary/legacy/contract.h"
#include "output/log_line.h"
#include "output/send_text.h"
#include "tevrak_exports.h"

using tevrak::ReadText;

std::int32_t SaveLog(const char* fileName, const char* line) noexcept {
  return tevrak::SaveLogLine(ReadText(fileName), ReadText(line));
}

// A null class name finds nothing, rather than any receiver at all.
std::int32_t SendData(const char* className, const char* data) noexcept {
  return tevrak::SendTextToClass(ReadText(className), ReadText(data), tevrak::kReceiverWaitBound);
}
