// SPDX-License-Identifier: MIT
#include "sql_text.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tevrak::test {

// Prepares SQL text for the tests: quoting literals, cutting scripts into statements and reading
// files whole. The splitter makes one pass over the characters, looking ahead only for the end of
// a literal or comment.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> SplitScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\'') {
      const std::size_t end = script.find('\'', i + 1);
      // Copied whole, so a ';' or "--" inside a literal has no effect. A doubled quote reads as
      // two adjacent literals: 'it''s' is taken as 'it' and then 's', which joins up unchanged.
      current.append(script.substr(i, end == std::string_view::npos ? end : end - i + 1));
      if (end == std::string_view::npos) break;
      i = end;
    } else if (script.substr(i, 2) == "--") {
      i = script.find('\n', i);
      if (i == std::string_view::npos) break;
      current += '\n';
    } else if (script.substr(i, 2) == "/*") {
      i = script.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      ++i;
    } else if (c == ';') {
      if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A last statement needs no ';', and blank remains are dropped.
  if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
  return statements;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tevrak::test
