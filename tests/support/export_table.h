// The export table as the build generated it from boundary/exports.table, for the tests that
// hold the modules and the declarations to it, and that call every function it lists.
#pragma once

#include <vector>

namespace tevrak::test {

struct ExportEntry {
  int ordinal;
  const char* name;
  const char* result;                        // the legacy export's: integer, allocated or buffer
  std::vector<const char*> arguments;        // the legacy export's: integer, text or buffer each
  std::vector<const char*> sqlArguments;     // the UDR declaration's: INTEGER or VARCHAR(n) ...
  const char* sqlResult;                     // the UDR declaration's
  std::vector<const char*> legacyArguments;  // the legacy declaration's: INTEGER or CSTRING(n) ...
  const char* legacyReturns;                 // the legacy declaration's RETURNS clause
};

inline const std::vector<ExportEntry> kExportTable = {
#include "export_table.inc"
};

}  // namespace tevrak::test
