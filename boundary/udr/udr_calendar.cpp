// The six calendar functions for the UDR engine, over the same Cal operations as the legacy
// exports; the names are the legacy exports' names.
#include "calendar/cal.h"
#include "boundary/udr/udr.h"

TEVRAK_UDR_BINARY(DayOfTwo, Cal::DaysBetween)
TEVRAK_UDR_UNARY(WeekOfyear, Cal::WeekOfYear)
TEVRAK_UDR_BINARY(DecDay, Cal::SubtractDays)
TEVRAK_UDR_BINARY(IncDay, Cal::AddDays)
TEVRAK_UDR_BINARY(DecMonth, Cal::SubtractMonths)
TEVRAK_UDR_BINARY(IncMonth, Cal::AddMonths)
