// SPDX-License-Identifier: MIT
#include "test_server.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "embedded_database.h"

namespace tevrak::test {

namespace {

// Turns the key=value file that describes a running server into a TestServer, then uses that
// record to check the process and to make folders and databases for it. FindTestServer comes
// first, since the other functions take the pid, folder, address and login from its result. A
// database gets a new folder under the server's own, and is created over a connection to the
// server's address.
std::map<std::string, std::string> ReadSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no test server described at " + path + ": run tests/server/fbserver start");
  std::map<std::string, std::string> settings;
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    // Splits at the first '=', so a value may contain more of them; a line without one is skipped,
    // and a repeated key keeps its last value.
    if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return settings;
}

}  // namespace

TestServer FindTestServer(const std::string& state) {
  const char* named = std::getenv("TEVRAK_SERVER");
  const std::string folder = !state.empty() ? state : named ? named : "";
  if (folder.empty()) throw std::runtime_error("TEVRAK_SERVER names no test server state folder");
  auto settings = ReadSettings(folder + "/connection");
  TestServer server;
  server.state = folder;
  server.address = settings["server"];
  server.folder = settings["folder"];
  // A key missing from the file reads as an empty string, which stoi refuses by throwing.
  server.pid = std::stoi(settings["pid"]);
  server.mountNamespace = settings["namespace"];
  std::string password = ReadFile(settings["password_file"]);
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  server.login.password = password;
  // The client library needs a root for its messages; the server's own is at hand.
  setenv("FIREBIRD", (server.folder + "/root").c_str(), 0);
  return server;
}

// Running, not a zombie: a server that died unreaped still answers kill(pid, 0).
bool IsRunning(const TestServer& server) {
  if (server.pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(server.pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself contain ") ", so the last one counts: in
  // "12 (a) b) S 1" it is at 8 and the state letter at 10. A process that is gone leaves the text
  // empty and gives false.
  const auto end = text.rfind(") ");
  return end != std::string::npos && text.size() > end + 2 && text[end + 2] != 'Z';
}

std::string MakeServerFolder(const TestServer& server, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(server.folder) / name;
  // Whatever an earlier call left under this name is deleted, so a name must not be shared by
  // databases in use together.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The umask limits the mode of a newly created folder but not chmod, so the server can write
  // here under another user.
  chmod(folder.c_str(), 0777);
  return folder.string();
}

ServerDatabase CreateServerDatabase(const TestServer& server, const std::string& name, const std::string& declarations,
                                    const std::string& charset, const std::string& createClause) {
  const std::string connection = server.address + ":" + MakeServerFolder(server, name) + "/test.fdb";
  ConnectOptions options = server.login;
  options.charset = charset;
  SqlSession session = SqlSession::Create(connection, options, createClause);
  session.ExecuteFile(SqlFolder() + "/" + declarations);
  return {connection, std::move(session)};
}

}  // namespace tevrak::test
