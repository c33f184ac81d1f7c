// The UDR module's functions: one registration per row of exports.table, generated, after the
// checks that hold each row's body to the row.
#include "boundary/row_check.h"
#include "boundary/udr/routine.h"
#include "row_checks.inc"
#include "udr_functions.inc"
