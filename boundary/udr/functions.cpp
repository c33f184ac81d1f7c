// The UDR module's functions: one registration per row of exports.table, generated.
#include "boundary/udr/routine.h"
#include "udr_functions.inc"
