// The legacy module's exports: one definition per row of exports.table, generated, each after
// its declaration in tevrak_exports.h, and after the checks that hold each row's body to the row.
#include "boundary/legacy/shapes.h"
#include "boundary/row_check.h"
#include "legacy_exports.inc"
#include "row_checks.inc"
