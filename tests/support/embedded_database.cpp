// SPDX-License-Identifier: MIT
#include "embedded_database.h"

#include <cstdlib>
#include <stdexcept>

namespace tevrak::test {

// Points the process at a prepared Firebird root, then makes a database in a temporary folder,
// runs a declaration script on it and returns the open session along with the object that will
// remove the folder.
void UsePrivateRoot() {
  if (std::getenv("FIREBIRD")) return;
  const std::string root = TEVRAK_FB_ROOT;
  if (!std::filesystem::exists(root + "/firebird.conf")) {
    throw std::runtime_error("no private Firebird root at " + root + ": run tools/fbroot, or the firebird.root test");
  }
  setenv("FIREBIRD", root.c_str(), 1);
  setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
  setenv("FIREBIRD_TMP", (root + "/tmp").c_str(), 1);
}

std::string SqlFolder() { return TEVRAK_SQL_DIR; }

EmbeddedDatabase CreateEmbeddedDatabase(const std::string& declarations, const ConnectOptions& options,
                                        const std::string& createClause) {
  UsePrivateRoot();
  FolderRemover remover(MakeTemporaryFolder("db"));  // also when the database cannot be made
  // A copy, because the move in the return statement empties remover.folder; the local remover
  // then deletes nothing, and the folder belongs to the result.
  const std::filesystem::path folder = remover.folder;
  const std::string path = (folder / "test.fdb").string();
  SqlSession session = SqlSession::Create(path, options, createClause);
  session.ExecuteFile(SqlFolder() + "/" + declarations);
  return {std::move(remover), folder, path, std::move(session)};
}

}  // namespace tevrak::test
