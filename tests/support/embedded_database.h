// SPDX-License-Identifier: MIT
// A fresh embedded database for one test program, in its own temporary folder, with the
// functions declared by one of the scripts in sql/, in the build's private Firebird root.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "scratch_folder.h"
#include "sql_session.h"

namespace tevrak::test {

// Points this process's Firebird client at the build's private root (made by tools/fbroot),
// unless FIREBIRD already names one; call before the first connection.
void UsePrivateRoot();

// The folder of the declaration scripts.
std::string SqlFolder();

// Removes a test's folder, with everything in it, when its owner goes; a moved-from one removes
// nothing.
struct FolderRemover {
  std::filesystem::path folder;
  explicit FolderRemover(std::filesystem::path made) : folder(std::move(made)) {}
  FolderRemover(FolderRemover&& other) noexcept : folder(std::exchange(other.folder, {})) {}
  FolderRemover& operator=(FolderRemover&&) = delete;
  ~FolderRemover() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// The database's folder goes with it: `remover` is the first member, so it is destroyed last,
// once the session has detached.
struct EmbeddedDatabase {
  FolderRemover remover;
  std::filesystem::path folder;
  std::string path;
  SqlSession session;
};

// `declarations` is a file name in SqlFolder(), such as "tevrak.sql"; `createClause` is
// added to CREATE DATABASE (for instance "default character set utf8").
EmbeddedDatabase CreateEmbeddedDatabase(const std::string& declarations, const ConnectOptions& options = {},
                                        const std::string& createClause = "");

}  // namespace tevrak::test
