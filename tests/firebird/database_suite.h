// SPDX-License-Identifier: MIT
// A test suite that shares one database, embedded or on the test server that TEVRAK_SERVER
// names, declared by one of the scripts in sql/ and made by the first test that runs, so that a
// failure to make it fails that test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <type_traits>

#include "embedded_database.h"
#include "test_server.h"

namespace tevrak::test {

struct SuiteDatabase {
  const char* script;         // in sql/
  const char* charset;        // the client's
  const char* create;         // added to CREATE DATABASE
  bool onTestServer = false;  // else embedded
};

inline constexpr SuiteDatabase kLegacyDatabase{"tevrak.sql", "NONE", ""};
inline constexpr SuiteDatabase kLegacyUtf8Database{"tevrak.sql", "UTF8", "default character set utf8"};
inline constexpr SuiteDatabase kUdrDatabase{"tevrak_udr.sql", "NONE", ""};
inline constexpr SuiteDatabase kUdrUtf8Database{"tevrak_udr.sql", "UTF8", "default character set utf8"};
inline constexpr SuiteDatabase kServerLegacyDatabase{"tevrak.sql", "NONE", "", true};

template <const SuiteDatabase& Made>
class DatabaseSuite : public ::testing::Test {
 protected:
  using Database = std::conditional_t<Made.onTestServer, ServerDatabase, EmbeddedDatabase>;

  void SetUp() override {
    if (database) return;
    if constexpr (Made.onTestServer) {
      if (!server) server = new TestServer(FindTestServer());
      // ctest runs each test in a process of its own, several at once, all on one server.
      database = new Database(
          CreateServerDatabase(*server, "suite-" + std::to_string(getpid()), Made.script, Made.charset, Made.create));
    } else {
      ConnectOptions options;
      options.charset = Made.charset;
      database = new Database(CreateEmbeddedDatabase(Made.script, options, Made.create));
    }
  }
  static void TearDownTestSuite() {
    delete database;
    delete server;
    database = nullptr;
    server = nullptr;
  }
  static SqlSession& Sql() { return database->session; }
  static inline Database* database = nullptr;
  static inline TestServer* server = nullptr;  // on the test server only
};

}  // namespace tevrak::test
