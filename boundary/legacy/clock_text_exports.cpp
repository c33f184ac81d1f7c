// The clock and text exports: each reads the clock or its arguments once and hands them to the
// pure functions of clock_text.
#include "platform/clock.h"
#include "clock_text/clock_text.h"
#include "boundary/legacy/contract.h"
#include "boundary/legacy/host_allocator.h"
#include "tevrak_exports.h"

using tevrak::ReadInteger;
using tevrak::ReadText;

std::int32_t NowTime() noexcept { return tevrak::PackLocalTime(tevrak::platform::ReadLocalClock()); }

std::int32_t NowDate() noexcept { return tevrak::PackLocalDate(tevrak::platform::ReadLocalClock()); }

std::int32_t GetTick() noexcept { return tevrak::TickAsInteger(tevrak::platform::ReadTickCount()); }

char* IntToDateStr(const std::int32_t* date) noexcept {
  return tevrak::CopyToHostBlock(tevrak::DashedDate(ReadInteger(date)).View(), ib_util_malloc);
}

// A null buffer has nowhere to take the result: SQL NULL, nothing written.
char* LeftStr(const char* source, const std::int32_t* count, char* destination) noexcept {
  if (!destination) return nullptr;
  return tevrak::CopyLeftBytes(ReadText(source), ReadInteger(count), destination);
}
