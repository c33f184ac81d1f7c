// SPDX-License-Identifier: MIT
#include "legacy_module.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "checked_call.h"
#include "export_table.h"

namespace tevrak::test {
namespace {

// Loads a legacy DLL and calls its exports from SQL values, driven by the export table. An
// expression given to Value is evaluated by udr::EvaluateExpression, which comes back to Call for
// its functions. Call finds the table entry without regard to case, turns each SQL value into a
// pointer the export can read, makes the call through CheckedCall and converts the raw result by
// the entry's result kind. The module handle lives as long as the object, so calls are possible
// only after the constructor succeeds.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The n of a declaration's CSTRING(n).
std::size_t DeclaredBytes(std::string_view declaration) {
  const std::size_t open = declaration.find('(');
  if (open == std::string_view::npos) throw std::runtime_error("no size in " + std::string(declaration));
  // stoul stops at the closing parenthesis, so "CSTRING(255)" gives 255.
  return static_cast<std::size_t>(std::stoul(std::string(declaration.substr(open + 1))));
}

std::int32_t IntegerArgument(const udr::SqlValue& value) {
  if (!value) return 0;
  const auto* number = std::get_if<std::int64_t>(&*value);
  if (number == nullptr) throw std::runtime_error("an integer argument is text: " + std::get<std::string>(*value));
  // The value is 64 bits wide but the export reads 32, so 2147483648 throws here instead of
  // wrapping to a negative number.
  if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("arithmetic overflow: " + std::to_string(*number));
  return static_cast<std::int32_t>(*number);
}

}  // namespace

LegacyModule::LegacyModule(const std::string& path, const std::string& serverFolder) {
  SetDllDirectoryA(serverFolder.c_str());
  module_ = LoadLibraryA(path.c_str());
  // Read before the next call, which could overwrite the error that LoadLibraryA left.
  const DWORD error = GetLastError();
  SetDllDirectoryA(nullptr);
  if (module_ == nullptr) throw std::runtime_error("cannot load " + path + ": error " + std::to_string(error));
}

LegacyModule::~LegacyModule() { FreeLibrary(module_); }

udr::SqlValue LegacyModule::Call(std::string_view name, const std::vector<udr::SqlValue>& arguments) {
  const auto entry = std::find_if(kExportTable.begin(), kExportTable.end(),
                                  [&](const ExportEntry& e) { return SameName(e.name, name); });
  if (entry == kExportTable.end()) throw std::runtime_error("no function " + std::string(name));
  const std::size_t count = entry->arguments.size();
  // All three vectors get their full size up front: pointers holds addresses into the other two,
  // and growing them would leave those addresses dangling.
  std::vector<std::int32_t> integers(count);
  std::vector<std::string> texts(count);
  std::vector<const void*> pointers(count);
  std::size_t given = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view kind = entry->arguments[i];
    if (kind == "buffer") {
      // A result buffer is no SQL argument, so `given` stays put; the extra byte is room for the
      // terminating NUL.
      texts[i].assign(DeclaredBytes(entry->legacyArguments[i]) + 1, 'x');
      pointers[i] = texts[i].data();
      continue;
    }
    if (given == arguments.size()) throw std::runtime_error(std::string(name) + " takes more arguments");
    const udr::SqlValue& value = arguments[given++];
    if (kind == "integer") {
      integers[i] = IntegerArgument(value);
      pointers[i] = &integers[i];
    } else {
      texts[i] = value ? udr::AsText(*value) : std::string();
      // The size excludes the NUL: CSTRING(10) accepts ten bytes and refuses eleven.
      if (texts[i].size() > DeclaredBytes(entry->legacyArguments[i]))
        throw std::runtime_error("string right truncation in " + std::string(name));
      pointers[i] = texts[i].c_str();
    }
  }
  if (given != arguments.size()) throw std::runtime_error(std::string(name) + " takes fewer arguments");

  std::intptr_t result = 0;
  void* function = reinterpret_cast<void*>(GetProcAddress(module_, entry->name));
  if (function == nullptr) throw std::runtime_error(std::string(entry->name) + " is not exported");
  if (CheckedCall(function, pointers.data(), static_cast<int>(count), &result) != 0)
    throw std::runtime_error(std::string(entry->name) + " broke the calling convention");
  const std::string_view kind = entry->result;
  // Only the low 32 bits carry the integer; narrowing first restores its sign, so 0xFFFFFFFF
  // becomes -1.
  if (kind == "integer") return static_cast<std::int64_t>(static_cast<std::int32_t>(result));
  auto* text = reinterpret_cast<char*>(result);
  if (text == nullptr) return std::nullopt;
  // Copied before the block is freed, and before `texts`, which may hold the result, goes out of
  // scope.
  std::string value(text);
  if (kind == "allocated") std::free(text);  // the server's ib_util_malloc block
  return value;
}

std::optional<std::string> LegacyModule::Value(std::string_view expression) {
  return udr::EvaluateExpression(
      expression,
      [this](std::string_view name, const std::vector<udr::SqlValue>& arguments) { return Call(name, arguments); });
}

}  // namespace tevrak::test
