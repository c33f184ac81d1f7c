// The legacy exports of wide/exports.table's rows, compiled as the module's own exports.cpp.
#include "bodies.h"
#include "boundary/legacy/shapes.h"
#include "boundary/row_check.h"
#include "row_checks.inc"

#include "legacy_exports.inc"
