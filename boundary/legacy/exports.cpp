// The legacy module's exports: one definition per row of exports.table, generated, each after
// its declaration in tevrak_exports.h.
#include "boundary/legacy/shapes.h"
#include "legacy_exports.inc"
