// A UDR module of wide/exports.table's rows, built as the module's own functions.cpp builds its.
#include "bodies.h"
#include "boundary/row_check.h"
#include "boundary/udr/routine.h"
#include "row_checks.inc"
#include "udr_functions.inc"
