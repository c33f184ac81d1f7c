// SPDX-License-Identifier: MIT
#include "sql_session.h"

#include <firebird/Interface.h>

#include <cstring>

namespace tevrak::test {

using Firebird::FbException;
using Firebird::IMaster;
using Firebird::ThrowStatusWrapper;

namespace {

// Runs SQL through Firebird's object interface, turning results into strings and engine errors
// into SqlError. A session owns one State, which holds the attachment and the status object its
// calls report through. Each statement runs in its own transaction, committed on success and
// rolled back on failure. Inner helpers catch FbException only to let go of their handles and then
// pass it on; Guarded, around the public operations, does the translation.
IMaster* Master() { return Firebird::fb_get_master_interface(); }

// The message goes through a fixed buffer, so one too long for it is cut short. SqlError keeps its
// own copy of the text.
[[noreturn]] void Rethrow(const FbException& e) {
  char text[2048];
  Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
  throw SqlError(text);
}

// Translates FbException alone; other exceptions pass through unchanged. The catch needs no return
// value because Rethrow never returns.
template <class Fn>
auto Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const FbException& e) {
    Rethrow(e);
  }
}

}  // namespace

// The status wrapper makes a failed call throw FbException, so call results go unchecked in this
// file. The attachment stays null until a connection succeeds, and the destructor then has only
// the status to dispose of.
struct SqlSession::State {
  ThrowStatusWrapper status{Master()->getStatus()};
  Firebird::IAttachment* attachment = nullptr;

  // A successful detach also gives up the interface, so release is only for the failure case. The
  // exception must stop here, since one leaving a destructor ends the process. The status goes
  // last because detach reports through it.
  ~State() {
    if (attachment) {
      try {
        attachment->detach(&status);
      } catch (const FbException&) {
        attachment->release();
      }
    }
    status.dispose();
  }
};

namespace {

std::vector<unsigned char> Dpb(ThrowStatusWrapper& status, const ConnectOptions& options) {
  auto* builder = Master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  builder->insertString(&status, isc_dpb_user_name, options.user.c_str());
  builder->insertString(&status, isc_dpb_password, options.password.c_str());
  builder->insertString(&status, isc_dpb_lc_ctype, options.charset.c_str());
  const unsigned char* bytes = builder->getBuffer(&status);
  // The bytes are copied out because the buffer belongs to the builder and goes with it at
  // dispose.
  std::vector<unsigned char> dpb(bytes, bytes + builder->getBufferLength(&status));
  builder->dispose();
  return dpb;
}

}  // namespace

SqlSession::SqlSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it. A moved-from session has a null state_ and can only be assigned to or destroyed.
SqlSession::SqlSession(SqlSession&&) noexcept = default;
SqlSession& SqlSession::operator=(SqlSession&&) noexcept = default;
SqlSession::~SqlSession() = default;

SqlSession SqlSession::Create(const std::string& database, const ConnectOptions& options,
                              std::string_view createClause) {
  if (!createClause.empty()) {
    // CREATE DATABASE through DSQL, for clauses such as DEFAULT CHARACTER SET.
    State creator;
    Guarded([&] {
      const std::string sql = "create database '" + database + "' user '" + options.user + "' password '" +
                              options.password + "' " + std::string(createClause);
      creator.attachment = Master()->getUtilInterface()->executeCreateDatabase(
          &creator.status, static_cast<unsigned>(sql.size()), sql.c_str(), SQL_DIALECT_V6, nullptr);
      return 0;
    });
    // The statement above carries no client character set, so the session returned is a second
    // attachment, opened with the full options. The creator detaches only after that one exists.
    return Attach(database, options);
  }
  return Open(database, options, true);
}

SqlSession SqlSession::Attach(const std::string& database, const ConnectOptions& options) {
  return Open(database, options, false);
}

SqlSession SqlSession::Open(const std::string& database, const ConnectOptions& options, bool create) {
  auto state = std::make_unique<State>();
  Guarded([&] {
    const auto dpb = Dpb(state->status, options);
    auto* provider = Master()->getDispatcher();
    const auto length = static_cast<unsigned>(dpb.size());
    // If the call throws, the assignment never happens, the attachment stays null and State's
    // destructor skips the detach.
    state->attachment = create ? provider->createDatabase(&state->status, database.c_str(), length, dpb.data())
                               : provider->attachDatabase(&state->status, database.c_str(), length, dpb.data());
    provider->release();
    return 0;
  });
  return SqlSession(std::move(state));
}

namespace {

// Rolls back a transaction that a failed statement left open, so that the attachment holds
// nothing when it detaches: a detach with an open transaction fails and leaves the connection
// open until the process exits.
void RollBackQuietly(Firebird::ITransaction* transaction) {
  // A separate status keeps the rollback from overwriting what the failed statement left in the
  // session's own. An error here is swallowed so that the caller can rethrow the first one.
  ThrowStatusWrapper quiet(Master()->getStatus());
  try {
    transaction->rollback(&quiet);
  } catch (const FbException&) {
    transaction->release();
  }
  quiet.dispose();
}

}  // namespace

void SqlSession::Execute(std::string_view sql) {
  Guarded([&] {
    // A string_view need not end in a null character, and the length 0 passed below makes the
    // engine look for one.
    const std::string text(sql);
    auto* transaction = state_->attachment->startTransaction(&state_->status, 0, nullptr);
    try {
      state_->attachment->execute(&state_->status, transaction, 0, text.c_str(), SQL_DIALECT_V6, nullptr, nullptr,
                                  nullptr, nullptr);
      // The commit is inside the try, so a failure at commit is rolled back as well.
      transaction->commit(&state_->status);
    } catch (const FbException&) {
      RollBackQuietly(transaction);
      throw;
    }
    return 0;
  });
}

void SqlSession::ExecuteScript(std::string_view script) {
  // Each statement commits before the next starts, so later ones can use what earlier ones
  // declared, and a failure midway leaves the earlier ones in place.
  for (const std::string& statement : SplitScript(script)) Execute(statement);
}

void SqlSession::ExecuteFile(const std::string& path) { ExecuteScript(ReadFile(path)); }

namespace {

// The rows of a prepared statement, every column read as text.
std::vector<std::vector<std::optional<std::string>>> Rows(ThrowStatusWrapper& status, Firebird::IStatement* statement,
                                                          Firebird::ITransaction* transaction) {
  // Every column is asked for as VARCHAR, and the engine converts.
  auto* described = statement->getOutputMetadata(&status);
  auto* builder = described->getBuilder(&status);
  const unsigned columns = described->getCount(&status);
  described->release();
  for (unsigned i = 0; i < columns; ++i) {
    builder->setType(&status, i, SQL_VARYING);
    builder->setLength(&status, i, 32765);
  }
  auto* metadata = builder->getMetadata(&status);
  builder->release();
  // Releases the metadata on every way out, including a throw from opening the cursor or fetching.
  // The offsets in the loop are read from it, so it has to last that long.
  struct Held {
    Firebird::IMessageMetadata* metadata;
    ~Held() { metadata->release(); }
  } held{metadata};

  std::vector<std::vector<std::optional<std::string>>> rows;
  std::vector<unsigned char> buffer(metadata->getMessageLength(&status));
  auto* cursor = statement->openCursor(&status, transaction, nullptr, nullptr, metadata, 0);
  try {
    // Each fetch overwrites the same buffer, so values are copied into strings before the next
    // one. Any result but RESULT_OK, such as the end of the data, ends the loop.
    while (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK) {
      auto& row = rows.emplace_back();
      for (unsigned i = 0; i < columns; ++i) {
        std::int16_t null = 0;
        // The null flag is a 16-bit value at its own offset, nonzero for SQL NULL. It is copied
        // with memcpy because a byte buffer promises no alignment to a typed read.
        std::memcpy(&null, buffer.data() + metadata->getNullOffset(&status, i), sizeof null);
        if (null) {
          row.emplace_back(std::nullopt);
          continue;
        }
        const unsigned char* field = buffer.data() + metadata->getOffset(&status, i);
        std::uint16_t length = 0;
        std::memcpy(&length, field, sizeof length);
        // A VARYING field is a two-byte length followed by the text: for abc the length is 3 and
        // the characters are bytes 2 to 4. Length 0 gives an empty string, distinct from nullopt.
        row.emplace_back(std::string(reinterpret_cast<const char*>(field) + 2, length));
      }
    }
    cursor->close(&status);
  } catch (const FbException&) {
    // A successful close gives up the cursor; after a failure the reference is still held and is
    // released here.
    cursor->release();
    throw;
  }
  return rows;
}

// `use` run on the statement `sql` prepared in a transaction of its own, which is committed
// when `use` returns and rolled back, the statement freed, when anything fails.
template <class Use>
auto WithStatement(ThrowStatusWrapper& status, Firebird::IAttachment* attachment, std::string_view sql, Use&& use) {
  const std::string text(sql);
  auto* transaction = attachment->startTransaction(&status, 0, nullptr);
  try {
    auto* statement = attachment->prepare(&status, transaction, 0, text.c_str(), SQL_DIALECT_V6,
                                          Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    // Declared outside the inner try so that it survives freeing the statement and committing. The
    // type that `use` returns must therefore be default-constructible.
    decltype(use(statement, transaction)) result;
    try {
      result = use(statement, transaction);
    } catch (const FbException&) {
      statement->release();
      throw;
    }
    statement->free(&status);
    transaction->commit(&status);
    return result;
  } catch (const FbException&) {
    // Reached for a failed prepare, `use`, free or commit alike.
    RollBackQuietly(transaction);
    throw;
  }
}

}  // namespace

std::vector<std::vector<std::optional<std::string>>> SqlSession::Query(std::string_view sql) {
  return Guarded([&] {
    return WithStatement(state_->status, state_->attachment, sql, [&](auto* statement, auto* transaction) {
      return Rows(state_->status, statement, transaction);
    });
  });
}

std::vector<std::string> SqlSession::Describe(std::string_view sql) {
  return Guarded([&] {
    // The statement is prepared but never executed, so describing an expression does not evaluate
    // it for any row.
    return WithStatement(state_->status, state_->attachment, sql, [&](auto* statement, auto*) {
      auto& status = state_->status;
      auto* described = statement->getOutputMetadata(&status);
      std::vector<std::string> types;
      for (unsigned i = 0; i < described->getCount(&status); ++i) {
        types.push_back(std::to_string(described->getType(&status, i)) + " " +
                        std::to_string(described->getLength(&status, i)) + " " +
                        std::to_string(described->getCharSet(&status, i)) + " " +
                        std::to_string(described->getScale(&status, i)));
      }
      described->release();
      return types;
    });
  });
}

std::optional<std::string> SqlSession::Value(std::string_view expression) {
  auto rows = Query("select " + std::string(expression) + " from rdb$database");
  // rdb$database holds a single row, so one expression gives one row of one column. Text such as
  // "1, 2" gives two columns and throws, while SQL NULL is a valid result and comes back as
  // nullopt.
  if (rows.size() != 1 || rows[0].size() != 1) throw SqlError("expected one value from: " + std::string(expression));
  return rows[0][0];
}

}  // namespace tevrak::test
