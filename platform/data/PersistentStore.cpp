/*
 * Opens a store file and brings its schema in line with the model inside one immediate
 * transaction. open checks the model, opens the SQLite connection and runs prepareSchema.
 * prepareSchema creates the bookkeeping tables for a new file, or reads them for an existing one.
 * It then creates missing entity tables, adds missing columns, updates recorded integer kinds that
 * widened, and fails with ModelMismatch on changes it cannot make. Before committing, it creates
 * indexes and records the model version. After opening, nextPrimaryKey hands out row numbers per
 * entity, and attachContext/detachContext let one context hold the store at a time.
 */
#include "platform/data/PersistentStore.h"

#include <fmt/format.h>

#include <map>

#include "platform/data/SqlSchema.h"
#include "platform/data/SqliteDatabase.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

// True when a whole-number attribute stored with the smaller kind is now a wider one.
bool persistentStoreWidensInteger(int storedKind, AttributeType now) {
  // Maps a kind to its bit width; every kind that is not a whole number maps to 0. Examples:
  // stored Integer16 now Integer64 gives 16 then 64, true. Integer64 now Integer32 gives false. A
  // stored Double gives before 0, false.
  auto width = [](int kind) {
    switch (static_cast<AttributeType>(kind)) {
      case AttributeType::Integer16:
        return 16;
      case AttributeType::Integer32:
        return 32;
      case AttributeType::Integer64:
        return 64;
      default:
        return 0;
    }
  };
  const int before = width(storedKind);
  const int after = width(static_cast<int>(now));
  return before > 0 && after > before;
}

}  // namespace

namespace {

// The metadata table holds key/value pairs (here only modelVersion). The schema table holds one
// row per stored property of each entity.
constexpr const char* kMetadataTable = "_twyn_metadata";
constexpr const char* kSchemaTable = "_twyn_schema";

// kind is the AttributeType number, or SqlSchema::kToOneKind for a relationship column. target is
// the destination entity name, empty for attributes.
struct StoredProperty {
  int kind;
  std::string target;
};
using StoredSchema = std::map<std::string, std::map<std::string, StoredProperty>>;

}  // namespace

std::shared_ptr<PersistentStore> PersistentStore::open(const std::filesystem::path& path,
                                                       std::shared_ptr<const ManagedObjectModel> model,
                                                       PersistentStoreOptions options, DataError* error) {
  // The schema is built from the validated model's entity indexes and resolved relationships, so
  // an unvalidated model is refused before the file is touched.
  if (!model || !model->isValidated()) {
    setDataError(error, DataErrorCode::InvalidModel, "the model must be validated before a store opens");
    return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<PersistentStore> store(new PersistentStore());
  store->path_ = path;
  store->model_ = std::move(model);
  // 0 means the entity's next row number has not been read from the file yet.
  store->nextKeys_.assign(store->model_->entityCount(), 0);
  store->database_ = SqliteDatabase::open(path, error);
  if (!store->database_) return nullptr;
  if (!store->prepareSchema(options, error)) {
    // With a null error pointer the logged reason is empty.
    TWYN_LOG_ERROR("store {} not opened: {}", path.string(), error ? error->message : std::string());
    return nullptr;
  }
  return store;
}

PersistentStore::~PersistentStore() = default;

std::string PersistentStore::journalMode() const {
  return database_->journalMode();
}

bool PersistentStore::attachContext() {
  // A single flag, not a count: a second attach fails until detachContext clears it.
  if (attached_) return false;
  attached_ = true;
  return true;
}

void PersistentStore::detachContext() {
  attached_ = false;
}

// On the first call per entity, reads max(_pk), so rows 1..7 give 8, then 9 and so on. An empty
// table, or a query that cannot be prepared, starts at 1. After that the counter lives in memory
// and never reads the table again.
int64_t PersistentStore::nextPrimaryKey(const EntityDescription& entity) {
  int64_t& next = nextKeys_[entity.index()];
  if (next == 0) {
    next = 1;
    auto s = database_->statement("SELECT max(" + SqlSchema::quote("_pk") + ") FROM " + SqlSchema::quote(entity.name()),
                                  nullptr);
    if (s) {
      SqliteStatement::Scope scope(*s);
      if (s->step() == SqliteStatement::Step::Row && !s->isNull(0)) next = s->int64At(0) + 1;
    }
  }
  return next++;
}

bool PersistentStore::prepareSchema(const PersistentStoreOptions& options, DataError* error) {
  SqliteDatabase& db = *database_;
  // IMMEDIATE takes the write lock at once, so no other writer runs between reading the schema and
  // changing it. A failure here is reported as StoreOpen.
  if (!db.exec("BEGIN IMMEDIATE", error)) {
    if (error) error->code = DataErrorCode::StoreOpen;
    return false;
  }
  bool ok = false;
  // The guard rolls back on every early return; ok turns true only after COMMIT succeeds.
  struct Finish {
    SqliteDatabase& db;
    bool& ok;
    ~Finish() {
      if (!ok) db.exec("ROLLBACK", nullptr);
    }
  } finish{db, ok};

  // Returns false only when the query fails; the answer goes into exists.
  auto tableExists = [&](const std::string& name, bool& exists) -> bool {
    auto s = db.statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", error);
    if (!s) return false;
    SqliteStatement::Scope scope(*s);
    s->bind(1, Value(name));
    auto step = s->step();
    if (step == SqliteStatement::Step::Error) return db.fail(error, "cannot read the schema");
    exists = step == SqliteStatement::Step::Row;
    return true;
  };
  auto mismatch = [&](std::string message) {
    return setDataError(error, DataErrorCode::ModelMismatch, std::move(message));
  };

  bool hasMetadata = false;
  if (!tableExists(kMetadataTable, hasMetadata)) return false;
  StoredSchema stored;
  // A file without metadata is new to this store. Any model table already in it means another
  // program made it, so the open fails rather than adopt that table.
  if (!hasMetadata) {
    for (size_t i = 0; i < model_->entityCount(); ++i) {
      bool exists = false;
      if (!tableExists(model_->entity(i).name(), exists)) return false;
      if (exists)
        return mismatch(
            fmt::format("{} holds a table {} this store did not make", path_.string(), model_->entity(i).name()));
    }
    if (!db.exec(fmt::format("CREATE TABLE {} (key TEXT PRIMARY KEY, value TEXT)", SqlSchema::quote(kMetadataTable)),
                 error) ||
        !db.exec(fmt::format("CREATE TABLE {} (entity TEXT NOT NULL, property TEXT NOT NULL, kind INTEGER NOT NULL, "
                             "target TEXT, PRIMARY KEY (entity, property))",
                             SqlSchema::quote(kSchemaTable)),
                 error)) {
      return false;
    }
  } else {
    // In an existing file, modelVersion stays empty when its row is missing. The schema rows are
    // loaded as entity, then property, to kind and target.
    auto s = db.statement(
        fmt::format("SELECT value FROM {} WHERE key = 'modelVersion'", SqlSchema::quote(kMetadataTable)), error);
    if (!s) return false;
    {
      SqliteStatement::Scope scope(*s);
      if (s->step() == SqliteStatement::Step::Row) previousVersion_ = s->textAt(0);
    }
    auto rows = db.statement(
        fmt::format("SELECT entity, property, kind, target FROM {}", SqlSchema::quote(kSchemaTable)), error);
    if (!rows) return false;
    SqliteStatement::Scope scope(*rows);
    for (;;) {
      auto step = rows->step();
      if (step == SqliteStatement::Step::Done) break;
      if (step == SqliteStatement::Step::Error) return db.fail(error, "cannot read the store's schema");
      stored[rows->textAt(0)][rows->textAt(1)] = {static_cast<int>(rows->int64At(2)),
                                                  rows->isNull(3) ? std::string() : rows->textAt(3)};
    }
  }

  auto recordProperty = [&](const std::string& entity, const std::string& property, int kind,
                            const std::string& target) -> bool {
    auto s = db.statement(fmt::format("INSERT INTO {} (entity, property, kind, target) VALUES (?, ?, ?, ?)",
                                      SqlSchema::quote(kSchemaTable)),
                          error);
    if (!s) return false;
    SqliteStatement::Scope scope(*s);
    s->bind(1, Value(entity));
    s->bind(2, Value(property));
    s->bind(3, Value(kind));
    // An empty target is stored as NULL; the reading loop turns NULL back into an empty string.
    s->bind(4, target.empty() ? Value() : Value(target));
    if (s->step() != SqliteStatement::Step::Done) return db.fail(error, "cannot record the schema");
    return true;
  };

  // A new file counts as changed, because everything in it is about to be created.
  bool changed = !hasMetadata;
  // Index statements are collected and run only after every table and added column exists.
  std::vector<std::string> indexes;  // index statements, run after the tables exist
  for (size_t i = 0; i < model_->entityCount(); ++i) {
    const EntityDescription& e = model_->entity(i);
    const std::string table = SqlSchema::quote(e.name());
    auto columns = SqlSchema::columns(e);
    for (const auto& c : columns) {
      // Every relationship column is indexed, and each attribute marked as indexed. c.index points
      // into attributes or relationships, depending on c.relationship.
      bool indexed = c.relationship || e.attribute(c.index).isIndexed();
      if (indexed) {
        indexes.push_back(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({})", SqlSchema::indexName(e, c.name(e)),
                                      table, SqlSchema::quote(c.name(e))));
      }
    }
    auto found = stored.find(e.name());
    // An entity with no recorded schema gets a fresh table: _pk INTEGER PRIMARY KEY plus one
    // column per property. Each property is then recorded.
    if (found == stored.end()) {
      bool exists = false;
      if (!tableExists(e.name(), exists)) return false;
      if (exists) return mismatch(fmt::format("table {} exists without its description", e.name()));
      std::string sql = fmt::format("CREATE TABLE {} ({} INTEGER PRIMARY KEY", table, SqlSchema::quote("_pk"));
      for (const auto& c : columns) {
        sql += ", " + SqlSchema::quote(c.name(e)) + " " +
               (c.relationship ? "INTEGER" : SqlSchema::columnType(e.attribute(c.index).type()));
      }
      sql += ")";
      if (!db.exec(sql, error)) return false;
      for (const auto& c : columns) {
        int kind = c.relationship ? SqlSchema::kToOneKind : static_cast<int>(e.attribute(c.index).type());
        std::string target = c.relationship ? e.relationship(c.index).destinationEntityName() : std::string();
        if (!recordProperty(e.name(), c.name(e), kind, target)) return false;
      }
      changed = true;
      continue;
    }
    const auto& properties = found->second;
    bool hasRows = false;
    bool hasRowsKnown = false;
    for (const auto& c : columns) {
      const std::string& name = c.name(e);
      int kind = c.relationship ? SqlSchema::kToOneKind : static_cast<int>(e.attribute(c.index).type());
      std::string target = c.relationship ? e.relationship(c.index).destinationEntityName() : std::string();
      auto p = properties.find(name);
      if (p != properties.end()) {
        // Only the recorded kind row is updated, and changed is not set. So a widening alone
        // neither counts as a migration nor fails when migration is off.
        if (!c.relationship && p->second.target == target &&
            persistentStoreWidensInteger(p->second.kind, e.attribute(c.index).type())) {
          // A whole number widened (32 to 64 bits): the column holds any of them already, so only
          // the recorded kind changes.
          auto s = db.statement(fmt::format("UPDATE {} SET kind = ? WHERE entity = ? AND property = ?",
                                            SqlSchema::quote(kSchemaTable)),
                                error);
          if (!s) return false;
          SqliteStatement::Scope scope(*s);
          s->bind(1, Value(kind));
          s->bind(2, Value(e.name()));
          s->bind(3, Value(name));
          if (s->step() != SqliteStatement::Step::Done) return db.fail(error, "cannot record the schema");
          continue;
        }
        // Any other difference fails, for example Integer64 narrowed to Integer16, or a to-one now
        // pointing at another entity.
        if (p->second.kind != kind || p->second.target != target) {
          return mismatch(
              fmt::format("{}.{} was stored as another kind; the store cannot be migrated in place", e.name(), name));
        }
        continue;
      }
      // A property the file does not have yet.
      if (!options.migrateAutomatically) {
        return mismatch(fmt::format("{}.{} is not in the store and migration is off", e.name(), name));
      }
      // A non-null default is written into every existing row once the column is added.
      const Value* fill = nullptr;
      if (!c.relationship) {
        const AttributeDescription& a = e.attribute(c.index);
        if (!a.defaultValue().isNull()) fill = &a.defaultValue();
        // A required attribute without a default is allowed only on an empty table. Whether the
        // table has rows is read once per entity and cached in hasRows.
        if (!a.isOptional() && !fill) {
          if (!hasRowsKnown) {
            auto s = db.statement("SELECT 1 FROM " + table + " LIMIT 1", error);
            if (!s) return false;
            SqliteStatement::Scope scope(*s);
            hasRows = s->step() == SqliteStatement::Step::Row;
            hasRowsKnown = true;
          }
          if (hasRows) {
            return mismatch(fmt::format("required attribute {}.{} was added without a default value", e.name(), name));
          }
        }
      }
      if (!db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, SqlSchema::quote(name),
                               c.relationship ? "INTEGER" : SqlSchema::columnType(e.attribute(c.index).type())),
                   error)) {
        return false;
      }
      // Example: a new Integer32 column with default 0 is set to 0 in all existing rows, instead
      // of being left NULL.
      if (fill) {
        auto s = db.statement(fmt::format("UPDATE {} SET {} = ?", table, SqlSchema::quote(name)), error);
        if (!s) return false;
        SqliteStatement::Scope scope(*s);
        s->bind(1, *fill);
        if (s->step() != SqliteStatement::Step::Done) return db.fail(error, "cannot fill " + name);
      }
      if (!recordProperty(e.name(), name, kind, target)) return false;
      changed = true;
    }
  }
  // New columns with migration off already failed above. This catches new entity tables added to
  // an existing file; the rollback guard drops them again.
  if (changed && hasMetadata && !options.migrateAutomatically) {
    return mismatch("the store was written by another model and migration is off");
  }
  // IF NOT EXISTS makes these statements harmless on every open after the first.
  for (const auto& sql : indexes) {
    if (!db.exec(sql, error)) return false;
  }
  // Written for a new file, or when the recorded version differs from the model's.
  if (previousVersion_ != model_->versionIdentifier() || !hasMetadata) {
    auto s = db.statement(fmt::format("INSERT OR REPLACE INTO {} (key, value) VALUES ('modelVersion', ?)",
                                      SqlSchema::quote(kMetadataTable)),
                          error);
    if (!s) return false;
    SqliteStatement::Scope scope(*s);
    s->bind(1, Value(model_->versionIdentifier()));
    if (s->step() != SqliteStatement::Step::Done) return db.fail(error, "cannot record the model version");
  }
  // If COMMIT fails, ok stays false and the guard issues ROLLBACK.
  if (!db.exec("COMMIT", error)) return false;
  ok = true;
  // Only an existing file that changed counts as migrated; creating a new file does not.
  migrated_ = changed && hasMetadata;
  if (migrated_) {
    TWYN_LOG_INFO("store {} migrated from model {} to {}", path_.string(), previousVersion_,
                  model_->versionIdentifier());
  }
  return true;
}

}  // namespace platform
