// A test suite that shares one embedded database, declared by one of the scripts in sql/ and
// made by the first test that runs, so that a failure to make it fails that test.
#pragma once

#include <gtest/gtest.h>

#include "embedded_database.h"

namespace tevrak::test {

struct SuiteDatabase {
  const char* script;   // in sql/
  const char* charset;  // the client's
  const char* create;   // added to CREATE DATABASE
};

inline constexpr SuiteDatabase kLegacyDatabase{"tevrak.sql", "NONE", ""};
inline constexpr SuiteDatabase kLegacyUtf8Database{"tevrak.sql", "UTF8", "default character set utf8"};
inline constexpr SuiteDatabase kUdrDatabase{"tevrak_udr.sql", "NONE", ""};
inline constexpr SuiteDatabase kUdrUtf8Database{"tevrak_udr.sql", "UTF8", "default character set utf8"};

template <const SuiteDatabase& Made>
class DatabaseSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (database) return;
    ConnectOptions options;
    options.charset = Made.charset;
    database = new EmbeddedDatabase(CreateEmbeddedDatabase(Made.script, options, Made.create));
  }
  static void TearDownTestSuite() {
    delete database;
    database = nullptr;
  }
  static SqlSession& Sql() { return database->session; }
  static inline EmbeddedDatabase* database = nullptr;
};

}  // namespace tevrak::test
