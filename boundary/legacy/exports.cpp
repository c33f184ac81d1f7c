// The legacy module's exports: one definition per row of exports.table, generated, each after
// its declaration in tevrak_exports.h, and after the checks that hold each row's body to the row.
#include "boundary/legacy/shapes.h"
#include "boundary/row_check.h"
#include "row_checks.inc"

// After the checks, so that a body that disagrees with its row is first reported by the row.
#include "legacy_exports.inc"
