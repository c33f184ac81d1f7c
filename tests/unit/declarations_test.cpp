// sql/tevrak.sql declares exactly the export table: every entry once, under its own name, with
// its arguments and result in the forms the module expects.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "export_table.h"

namespace {

using tevrak::test::ExportEntry;
const auto& kTable = tevrak::test::kExportTable;

// Holds the pieces of one declaration as text; returns and the arguments are trimmed, and the
// arguments keep their declared order, which the comparison by index relies on.
struct Declaration {
  std::string sqlName, entryPoint, module, returns;
  std::vector<std::string> arguments;
};

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text that is all blanks leaves here, because substr with npos as its start would throw.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string WithoutComments(std::string text) {
  // Block comments go first: removing a "--" inside one could take its closing mark along. A space
  // is left in place so that the words on either side do not join.
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  return std::regex_replace(text, std::regex(R"(--[^\n]*)"), " ");
}

// A file that cannot be opened gives an empty text and so no declarations, which the count check
// in the test reports.
std::vector<Declaration> ReadDeclarations(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The groups are, in order, the SQL name, the arguments, the return form, the entry point and
  // the module. The lazy groups span lines and stop at the first keyword that lets the rest match.
  const std::regex declaration(
      R"(DECLARE\s+EXTERNAL\s+FUNCTION\s+(\w+)([\s\S]*?)RETURNS\s+([\s\S]*?)\s+ENTRY_POINT\s+'(\w+)'\s+MODULE_NAME\s+'(\w+)'\s*;)",
      std::regex::icase);
  std::vector<Declaration> found;
  // The iterator keeps positions inside this string, so it must be a named variable that outlives
  // the loop.
  const std::string source = WithoutComments(text.str());
  for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
    Declaration d{(*it)[1], (*it)[4], (*it)[5], Trim((*it)[3]), {}};
    std::stringstream arguments((*it)[2].str());
    // Every comma separates, even one inside parentheses, so a type such as NUMERIC(9,2) would
    // count as two arguments. Blank pieces are dropped, which makes an empty list zero arguments.
    for (std::string argument; std::getline(arguments, argument, ',');) {
      if (!Trim(argument).empty()) d.arguments.push_back(Trim(argument));
    }
    found.push_back(d);
  }
  return found;
}

// The argument kind a declared SQL argument gives the module.
std::string KindOf(const std::string& argument) {
  if (std::regex_match(argument, std::regex(R"(INTEGER)", std::regex::icase))) return "integer";
  if (std::regex_match(argument, std::regex(R"(CSTRING\(\d+\) CHARACTER SET NONE)", std::regex::icase))) {
    return "text";
  }
  // The declared text is part of the result, so a failed comparison shows what was found.
  return "unsupported: " + argument;
}

TEST(Declarations, MatchTheExportTable) {
  const auto declarations = ReadDeclarations(TEVRAK_SQL_DIR "/tevrak.sql");
  // Equal counts, no entry point declared twice and every table entry found together make the
  // match one to one.
  ASSERT_EQ(declarations.size(), kTable.size());
  // The pointers lead into the declarations vector, which is const and so never moves its
  // elements.
  std::map<std::string, const Declaration*> byEntryPoint;
  for (const Declaration& d : declarations) {
    EXPECT_TRUE(byEntryPoint.emplace(d.entryPoint, &d).second) << d.entryPoint << " declared twice";
    EXPECT_EQ(d.module, "tevrak") << d.entryPoint;
    EXPECT_EQ(d.sqlName, d.entryPoint) << "SQL names are the export names";
  }
  for (const ExportEntry& entry : kTable) {
    // Stopping here matters, since operator[] would insert a null pointer for an absent name and
    // the next line would dereference it.
    ASSERT_TRUE(byEntryPoint.count(entry.name)) << entry.name << " is not declared";
    const Declaration& d = *byEntryPoint[entry.name];
    ASSERT_EQ(d.arguments.size(), entry.arguments.size()) << entry.name;
    std::string buffer;
    for (std::size_t i = 0; i < entry.arguments.size(); ++i) {
      const std::string expected = entry.arguments[i];
      if (expected == "buffer") {
        // SQL counts parameters from one, so a buffer at index 2 is returned as "PARAMETER 3".
        buffer = "PARAMETER " + std::to_string(i + 1);
        EXPECT_EQ(d.arguments[i], d.arguments[0]) << entry.name << ": the buffer is as large as the source";
        EXPECT_EQ(KindOf(d.arguments[i]), "text") << entry.name;
      } else {
        EXPECT_EQ(KindOf(d.arguments[i]), expected) << entry.name << " argument " << i + 1;
      }
    }
    const std::string result = entry.result;
    // The buffer case depends on the loop above having found the buffer argument. An unknown
    // result kind leaves the expectation empty, so a declared return form fails against it.
    const std::string expected = result == "integer" ? "INTEGER BY VALUE" : result == "buffer" ? buffer : "";
    if (result == "allocated") {
      EXPECT_TRUE(std::regex_match(d.returns, std::regex(R"(CSTRING\(\d+\) FREE_IT)")))
          << entry.name << ": " << d.returns;
    } else {
      EXPECT_EQ(d.returns, expected) << entry.name;
    }
  }
}

}  // namespace
