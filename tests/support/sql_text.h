// SPDX-License-Identifier: MIT
// SQL text handling shared by the tests that speak SQL, whether to Firebird or to the UDR test
// host: literals, scripts split into statements, and files read whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevrak::test {

// `text` as an SQL string literal: in quotes, each quote doubled.
std::string Quoted(std::string_view text);

// The statements of a script: comments removed, split at ';' outside quotes.
std::vector<std::string> SplitScript(std::string_view script);

std::string ReadFile(const std::string& path);

}  // namespace tevrak::test
