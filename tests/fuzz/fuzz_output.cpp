// SPDX-License-Identifier: MIT
// SaveLog on names inside a temporary folder (one name component of any bytes but '/' and NUL,
// of any length up to and past the longest name) with any line, and SendData on any class name
// and data, both also at null addresses. A 0 from SaveLog must mean the file gained exactly the
// line and CR LF (after a CR LF of its own when the file did not end in one); a -1 that it is
// unchanged. No receiver holds these class names: SendData is 0.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "fuzz_input.h"
#include "scratch_folder.h"
#include "tevrak_exports.h"

namespace {

namespace fs = std::filesystem;

// Made once per process, removed when it ends. Standard output, which an empty name writes to,
// goes to /dev/null so that the fuzzer's own output stays readable.
// Never destroyed, so that the removal at exit can still name it.
const std::string& Folder() {
  static const std::string* folder = [] {
    const std::string folder = tevrak::test::MakeTemporaryFolder("fuzz-output").string();
    const int null = open("/dev/null", O_WRONLY);
    FUZZ_CHECK(null >= 0 && dup2(null, STDOUT_FILENO) == STDOUT_FILENO);
    close(null);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return new std::string(folder);
  }();
  return *folder;
}

std::optional<std::string> Content(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A name of one component under the folder: `bytes` with '/' and NUL replaced, or, when `total`
// is given, padded or cut so that the whole name has that many bytes.
std::string NameInFolder(std::string bytes, std::size_t total) {
  for (char& c : bytes) c = c == '/' || c == '\0' ? '_' : c;
  std::string name = Folder() + "/" + (bytes.empty() ? "e" : bytes);
  if (total > Folder().size() + 1) name.resize(total, 'p');
  return name;
}

void SaveAndCheck(const char* name, const char* line) {
  const std::string path = name ? name : "";
  std::error_code ignored;
  const bool folder = !path.empty() && fs::is_directory(path, ignored);
  const std::optional<std::string> before = path.empty() || folder ? std::nullopt : Content(path);
  const std::int32_t result = SaveLog(name, line);
  FUZZ_CHECK(result == 0 || result == -1);
  if (path.empty() || folder) {
    FUZZ_CHECK(result == (folder ? -1 : 0));
    return;
  }
  const std::optional<std::string> after = Content(path);
  if (result == 0) {
    const std::string kept = before.value_or("");
    const bool endsLine = kept.empty() || kept.ends_with("\r\n");
    FUZZ_CHECK(after == kept + (endsLine ? "" : "\r\n") + (line ? line : "") + "\r\n");
  } else {
    FUZZ_CHECK(after == before);
  }
}

// A few files stay for later inputs to append to, each only while it is small: the folder
// never holds more than kKept files of at most 64 KiB, however long the run.
constexpr std::size_t kKept = 16;

void Keep(const std::string& name) {
  static std::deque<std::string> kept;
  std::error_code ignored;
  if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
  if (fs::is_regular_file(name, ignored) && fs::file_size(name, ignored) > 65536) fs::remove(name, ignored);
  while (kept.size() > kKept) {
    fs::remove(kept.front(), ignored);
    kept.pop_front();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrak::fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::uint8_t nameLength = input.Byte();
  // Now and then a whole name of exactly 258 to 261 bytes or of 300, around the longest taken.
  static constexpr std::size_t kTotals[] = {258, 259, 260, 261, 300};
  const std::size_t total = flags & 0x10 ? kTotals[nameLength % 5] : 0;
  const std::string name = NameInFolder(input.Bytes(nameLength), total);
  const std::string line = input.Rest();

  const char* fileName = flags & 1 ? nullptr : name.c_str();
  const char* text = flags & 2 ? nullptr : line.c_str();
  SaveAndCheck(fileName, text);
  if (flags & 4) SaveAndCheck(fileName, text);  // now onto an existing file
  if (flags & 8) {
    Keep(name);  // for a later input to append to
  } else {
    std::error_code ignored;
    fs::remove(name, ignored);
  }

  FUZZ_CHECK(SendData(flags & 0x20 ? nullptr : name.c_str() + Folder().size() + 1, text) == 0);
  FUZZ_CHECK(SendData(nullptr, text) == 0);
  return 0;
}
