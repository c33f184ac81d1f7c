// SPDX-License-Identifier: MIT
// The test server that tests/server/fbserver started, as its state folder describes it.
#pragma once

#include <string>

#include "sql_session.h"

namespace tevrak::test {

struct TestServer {
  std::string state;    // the state folder that fbserver was given
  std::string folder;   // where the server keeps its files; it may write there
  std::string address;  // "127.0.0.1/PORT", to put before ":/path/to/database"
  int pid = 0;
  ConnectOptions login;        // SYSDBA and this run's password
  std::string mountNamespace;  // "private" when it runs in a mount namespace of its own, else why not
};

// The server named by TEVRAK_SERVER, or by `state` when it is given.
TestServer FindTestServer(const std::string& state = "");

// Whether the server's process still runs.
bool IsRunning(const TestServer& server);

// A new folder in the server's folder that the server's user may write to.
std::string MakeServerFolder(const TestServer& server, const std::string& name);

// A fresh database on the server in its folder `name`, with the functions declared by
// `declarations` (a file name in sql/), and a session on it in the client character set `charset`.
// `createClause` is added to CREATE DATABASE.
struct ServerDatabase {
  std::string connection;  // what to attach to: address and path
  SqlSession session;
};
ServerDatabase CreateServerDatabase(const TestServer& server, const std::string& name,
                                    const std::string& declarations = "tevrak.sql", const std::string& charset = "NONE",
                                    const std::string& createClause = "");

}  // namespace tevrak::test
