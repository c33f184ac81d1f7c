// The export table as the build generated it from boundary/exports.table, for the tests that
// hold the module and the declarations to it.
#pragma once

#include <vector>

namespace tevrak::test {

struct ExportEntry {
  int ordinal;
  const char* name;
  const char* result;                   // integer, allocated or buffer
  std::vector<const char*> arguments;   // integer, text or buffer each
};

inline const std::vector<ExportEntry> kExportTable = {
#include "export_table.inc"
};

}  // namespace tevrak::test
