/*
 * Wraps one prepared SQLite statement: binding values to numbered parameters, stepping, resetting,
 * and reading columns back as platform Values typed by attribute. Scope marks the statement busy
 * and resets it on exit, which is how SqliteDatabase::statement() knows not to hand it out again.
 * bind() and valueAt() mirror each other: dates as REAL seconds, bools as integers 0 or 1.
 */
#include "platform/data/SqliteStatement.h"

#include <sqlite3.h>

namespace platform {

SqliteStatement::~SqliteStatement() {
  // Finalizing releases the statement; with close_v2 the connection closes only once its
  // statements are gone.
  sqlite3_finalize(statement_);
}

// Returns false for types it cannot bind and for a failing SQLite call, such as an index out of
// range.
bool SqliteStatement::bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  switch (value.type()) {
    case Value::Type::Null:
      rc = sqlite3_bind_null(statement_, index);
      break;
    case Value::Type::Bool:
      // Stored as 0 or 1, read back by valueAt() with any non-zero value as true.
      rc = sqlite3_bind_int64(statement_, index, value.boolValue() ? 1 : 0);
      break;
    case Value::Type::Number:
      if (value.isFloating()) {
        rc = sqlite3_bind_double(statement_, index, value.doubleValue());
      } else if (value.numberKind() == Value::NumberKind::UInt64 && value.uint64Value() > INT64_MAX) {
        rc = sqlite3_bind_double(statement_, index, static_cast<double>(value.uint64Value()));
      } else {
        rc = sqlite3_bind_int64(statement_, index, value.int64Value());
      }
      break;
    case Value::Type::String: {
      const std::string& s = value.string();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value may be destroyed before step().
      rc = sqlite3_bind_text64(statement_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case Value::Type::Data: {
      const Data& d = value.data();
      // A zero-length blob, not NULL, for empty data.
      rc = d.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                     : sqlite3_bind_blob64(statement_, index, d.data(), d.size(), SQLITE_TRANSIENT);
      break;
    }
    case Value::Type::Date:
      rc = sqlite3_bind_double(statement_, index, value.date().timeIntervalSince1970());
      break;
    // Arrays, dictionaries and objects land here; the parameter keeps whatever it had, NULL after
    // a reset.
    default:
      return false;
  }
  return rc == SQLITE_OK;
}

void SqliteStatement::bindInt64(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(statement_, index);
}

SqliteStatement::Step SqliteStatement::step() {
  // Every result other than ROW or DONE, including BUSY and constraint failures, becomes Error.
  // The reason is then read from the connection.
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  return Step::Error;
}

// sqlite3_reset alone keeps the old bindings. Clearing them returns every parameter to NULL, so a
// value cannot leak into the next use.
void SqliteStatement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::int64At(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::doubleAt(int column) const {
  return sqlite3_column_double(statement_, column);
}

// The text is read before the byte count, as SQLite requires, so the count is for the UTF-8 form.
// NULL gives an empty string.
std::string SqliteStatement::textAt(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

Value SqliteStatement::valueAt(int column, AttributeType type) const {
  // One look-up of the column, then direct reads of its value (an unprotected value, which is
  // fine: a connection is used by one thread only).
  sqlite3_value* v = sqlite3_column_value(statement_, column);
  // SQL NULL becomes an empty Value for every type, which is how unset optional attributes read
  // back.
  if (sqlite3_value_type(v) == SQLITE_NULL) return Value();
  switch (type) {
    case AttributeType::Integer16:
      // Narrowed to the attribute's width, so the Value carries Int16 kind, as the round-trip test
      // checks.
      return Value(static_cast<int16_t>(sqlite3_value_int64(v)));
    case AttributeType::Integer32:
      return Value(static_cast<int32_t>(sqlite3_value_int64(v)));
    case AttributeType::Integer64:
      return Value(static_cast<int64_t>(sqlite3_value_int64(v)));
    case AttributeType::Boolean:
      return Value(sqlite3_value_int64(v) != 0);
    case AttributeType::Double:
      return Value(sqlite3_value_double(v));
    case AttributeType::String: {
      // Text is read before the byte count, so the count is the UTF-8 length of that text.
      const unsigned char* text = sqlite3_value_text(v);
      return Value(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v))));
    }
    case AttributeType::Date:
      // REAL seconds since 1970, the inverse of bind().
      return Value(Date(sqlite3_value_double(v)));
    case AttributeType::Binary: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(v));
      int size = sqlite3_value_bytes(v);
      // An empty blob gives a null pointer from SQLite and becomes empty Data, not a missing
      // value.
      return Value(bytes ? Data(bytes, bytes + size) : Data());
    }
  }
  // Reached only for a type outside the listed enumerators.
  return Value();
}

}  // namespace platform
