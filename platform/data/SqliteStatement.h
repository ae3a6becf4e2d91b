#pragma once
// A prepared SQLite statement (the store's own wrapper; sqlite3.h stays in the sources).
// Values are always bound as parameters.

#include <cstdint>
#include <string>

#include "platform/data/AttributeDescription.h"
#include "platform/foundation/Value.h"

struct sqlite3_stmt;

namespace platform {

class SqliteStatement {
 public:
  enum class Step { Row, Done, Error };

  explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1. Dates bind as seconds since 1970, bools as 0 or 1; arrays,
  // dictionaries and objects cannot be bound (false).
  bool bind(int index, const Value& value);
  void bindInt64(int index, int64_t value);
  void bindNull(int index);

  Step step();
  // Ready for the next use: bindings cleared, read locks released.
  void reset();

  bool isNull(int column) const;
  int64_t int64At(int column) const;
  double doubleAt(int column) const;
  std::string textAt(int column) const;
  // The column as the value an attribute of the type holds (null for SQL NULL).
  Value valueAt(int column, AttributeType type) const;

  // True while a Scope uses the statement (a cached statement in use is not handed out again).
  bool isBusy() const { return busy_; }

  // Marks the statement in use, and resets it when the scope ends.
  class Scope {
   public:
    explicit Scope(SqliteStatement& s) : s_(s) { s_.busy_ = true; }
    ~Scope() {
      s_.reset();
      s_.busy_ = false;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SqliteStatement& s_;
  };

 private:
  sqlite3_stmt* statement_;
  bool busy_ = false;
};

}  // namespace platform
