#pragma once
// Errors of the object store: a code and a readable message. Operations that can fail take an
// optional DataError* and report through it; their result tells whether they failed.

#include <string>

namespace platform {

enum class DataErrorCode {
  None = 0,
  // A model that cannot be used: bad names, a relationship without its target or inverse.
  InvalidModel,
  // A request the model cannot answer: an unknown entity or key, a malformed predicate,
  // a value of the wrong kind.
  InvalidRequest,
  // The context has no store to read from or write to.
  NoStore,
  // The store file cannot be opened (missing folder, not a database, locked by another context).
  StoreOpen,
  // The file was written by a model this one cannot be migrated from.
  ModelMismatch,
  // A save refused by the model's rules (missing required value, value out of range, deny rule).
  Validation,
  // The database reported an error while reading or writing.
  Sqlite,
};

struct DataError {
  DataErrorCode code = DataErrorCode::None;
  std::string message;

  explicit operator bool() const { return code != DataErrorCode::None; }
};

// Fills *out (when given) and answers false, so failing paths read `return fail(error, ...);`.
inline bool setDataError(DataError* out, DataErrorCode code, std::string message) {
  if (out) {
    out->code = code;
    out->message = std::move(message);
  }
  return false;
}

}  // namespace platform
