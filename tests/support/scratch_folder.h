// SPDX-License-Identifier: MIT
// A fresh folder of the caller's own under the system's temporary folder, for tests and
// benchmarks that write real files: made atomically (a name already there is never reused) and
// readable by its owner alone. The caller removes it.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace tevrak::test {

inline std::filesystem::path MakeTemporaryFolder(const std::string& purpose) {
  static std::atomic<unsigned> made = 0;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tevrak-" + purpose + "-" + std::to_string(random()) + "-" + std::to_string(made++));
    if (std::filesystem::create_directory(folder)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      return folder;
    }
  }
  throw std::runtime_error("cannot create a folder for " + purpose + " under the temporary folder");
}

}  // namespace tevrak::test
