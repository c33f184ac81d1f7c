// SPDX-License-Identifier: MIT
// The export table as the build generated it from boundary/exports.table, for the tests that
// hold the modules and the declarations to it, and that call every function it lists.
#pragma once

#include <string>
#include <string_view>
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

// The released functions at the ordinals they keep (boundary/released.ordinals).
struct ReleasedOrdinal {
  int ordinal;
  const char* name;
};

inline const std::vector<ReleasedOrdinal> kReleasedOrdinals = {
#include "released_ordinals.inc"
};

// Every function of the table with arguments declared again to the legacy module as <name>_N,
// with the NULL keyword on each argument but a buffer, so that SQL NULL arrives as a null address.
inline std::string NullKeywordDeclarations() {
  std::string script;
  for (const ExportEntry& entry : kExportTable) {
    if (entry.legacyArguments.empty()) continue;
    script += "DECLARE EXTERNAL FUNCTION " + std::string(entry.name) + "_N ";
    for (std::size_t i = 0; i < entry.legacyArguments.size(); ++i) {
      script += std::string(i ? ", " : "") + entry.legacyArguments[i];
      if (std::string_view(entry.arguments[i]) != "buffer") script += " NULL";
    }
    script +=
        " RETURNS " + std::string(entry.legacyReturns) + " ENTRY_POINT '" + entry.name + "' MODULE_NAME 'tevrak';\n";
  }
  return script;
}

}  // namespace tevrak::test
