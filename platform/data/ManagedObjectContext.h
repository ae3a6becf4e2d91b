#pragma once
// platform::ManagedObjectContext: the scratch pad on one store. It inserts, fetches and deletes
// objects, keeps one in-memory object per row while that object lives, and writes every change
// in one transaction on save (or forgets them on rollback). Fetches see unsaved changes too.
// With an undo manager, changes are recorded for undo. Observers hear about each save.
// A context and its objects belong to the thread that made them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/ObjectRegistry.h"
#include "platform/data/PersistentStore.h"
#include "platform/data/SqlSchema.h"
#include "platform/data/SqliteStatement.h"
#include "platform/data/UndoManager.h"

namespace platform {

// What one save wrote.
struct ContextDidSaveInfo {
  std::vector<std::shared_ptr<ManagedObject>> insertedObjects;
  std::vector<std::shared_ptr<ManagedObject>> updatedObjects;
  std::vector<std::shared_ptr<ManagedObject>> deletedObjects;
};

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
 public:
  using Objects = std::vector<std::shared_ptr<ManagedObject>>;
  using DidSaveObserver = std::function<void(const ContextDidSaveInfo&)>;

  // A context on the store; nothing (with StoreOpen) when another context holds the store.
  static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<PersistentStore> store,
                                                      DataError* error = nullptr);
  // A context without a store: objects live in memory only; fetches and saves fail with NoStore.
  static std::shared_ptr<ManagedObjectContext> create(std::shared_ptr<const ManagedObjectModel> model);
  ~ManagedObjectContext();
  ManagedObjectContext(const ManagedObjectContext&) = delete;
  ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

  const ManagedObjectModel& model() const { return *model_; }
  const std::shared_ptr<PersistentStore>& persistentStore() const { return store_; }

  // A new object of the entity, inserted (nothing for an unknown entity).
  std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
  template <class T>
  std::shared_ptr<T> insertNewObject(std::string_view entityName) {
    return std::dynamic_pointer_cast<T>(insertNewObject(entityName));
  }
  // Deletes the object, applying the delete rules of its relationships. An object inserted
  // since the last save simply leaves the context.
  void deleteObject(const std::shared_ptr<ManagedObject>& object);

  // The matching objects; nothing (with the reason) on error.
  std::optional<Objects> executeFetchRequest(const FetchRequest& request, DataError* error = nullptr);
  // The matching objects of class T (objects of another class are left out).
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> fetch(const FetchRequest& request, DataError* error = nullptr) {
    const EntityDescription* entity = nullptr;
    std::shared_ptr<SqliteStatement> rows = startFetch(request, &entity, error);
    if (!rows) return std::nullopt;
    SqliteStatement::Scope scope(*rows);
    const bool exact = entity->objectClass() == typeid(T);
    std::vector<std::shared_ptr<T>> out;
    for (;;) {
      switch (rows->step()) {
        case SqliteStatement::Step::Done:
          return out;
        case SqliteStatement::Step::Error:
          fetchFailed(*entity, error);
          return std::nullopt;
        case SqliteStatement::Step::Row:
          break;
      }
      std::shared_ptr<ManagedObject> o = materialize(*entity, *rows);
      if constexpr (std::is_same_v<T, ManagedObject>) {
        out.push_back(std::move(o));
      } else if (exact) {
        out.push_back(std::static_pointer_cast<T>(std::move(o)));
      } else if (auto t = std::dynamic_pointer_cast<T>(std::move(o))) {
        out.push_back(std::move(t));
      }
    }
  }
  // The request's propertiesToFetch (all stored attributes when empty) of each matching object,
  // as dictionaries from key to value.
  std::optional<std::vector<Value>> fetchDictionaries(const FetchRequest& request, DataError* error = nullptr);
  // How many objects the request would answer.
  std::optional<size_t> countForFetchRequest(const FetchRequest& request, DataError* error = nullptr);

  // The object of the id: the registered one, else loaded from the store; nothing when the row
  // does not exist.
  std::shared_ptr<ManagedObject> objectWithID(const ManagedObjectID& id, DataError* error = nullptr);
  std::shared_ptr<ManagedObject> objectRegisteredForID(const ManagedObjectID& id) const;

  bool hasChanges() const;
  Objects insertedObjects() const;
  Objects updatedObjects() const;
  Objects deletedObjects() const;

  // Writes every change in one transaction. False, keeping the changes, when a required value
  // is missing, a value is out of range, a deny rule holds, or the store refuses.
  bool save(DataError* error = nullptr);
  // Forgets every unsaved change: inserted objects leave, changed and deleted ones get their saved
  // values back. Clears the undo manager.
  void rollback();

  void setUndoManager(std::shared_ptr<UndoManager> undoManager) { undoManager_ = std::move(undoManager); }
  const std::shared_ptr<UndoManager>& undoManager() const { return undoManager_; }
  void undo();
  void redo();

  uint64_t addDidSaveObserver(DidSaveObserver observer);
  void removeDidSaveObserver(uint64_t token);

 private:
  friend class ManagedObject;
  explicit ManagedObjectContext(std::shared_ptr<const ManagedObjectModel> model);

  const EntityDescription* ownEntity(const EntityDescription* entity) const;
  std::shared_ptr<ManagedObject> registered(const EntityDescription& entity, int64_t key) const;
  void registerObject(const std::shared_ptr<ManagedObject>& object);
  void unregisterObject(ManagedObject& object);
  void forget(ManagedObject& object);
  void detach(ManagedObject& object);

  // Changes, each recorded for undo.
  bool setAttribute(ManagedObject& object, size_t index, Value value);
  void setToOneKey(ManagedObject& object, size_t relationship, int64_t key);
  bool setToOne(ManagedObject& object, const RelationshipDescription& relationship,
                const std::shared_ptr<ManagedObject>& destination);
  bool setToMany(ManagedObject& object, const RelationshipDescription& relationship, const Objects& destinations);
  void undelete(const std::shared_ptr<ManagedObject>& object);
  void willChange(ManagedObject& object, bool keepValues = true);
  void needsFlush(ManagedObject& object);
  bool recordingUndo() const;
  void registerUndo(std::function<void(ManagedObjectContext&)> action);

  std::shared_ptr<ManagedObject> objectForKey(const EntityDescription& entity, int64_t key);
  Objects destinations(const ManagedObject& object, const RelationshipDescription& relationship, DataError* error);
  std::shared_ptr<ManagedObject> materialize(const EntityDescription& entity, const SqliteStatement& row);
  const std::vector<SqlSchema::Column>& columns(const EntityDescription& entity) const {
    return columns_[entity.index()];
  }

  // The store's current view follows the context: pending changes are written into an open
  // transaction before every read, and committed on save.
  bool flush(DataError* error);
  bool writeRow(ManagedObject& object, DataError* error);
  static constexpr size_t kDeleteBatch = 64;
  bool deleteRows(const EntityDescription& entity, std::vector<int64_t>& keys, DataError* error);
  void abandonTransaction();
  bool validateForSave(DataError* error);
  bool checkDenyRules(DataError* error);
  // The statement of an object fetch, bound and ready to step (after the pending changes were
  // written); nothing on error.
  std::shared_ptr<SqliteStatement> startFetch(const FetchRequest& request, const EntityDescription** entity,
                                              DataError* error);
  void fetchFailed(const EntityDescription& entity, DataError* error);
  bool selectSql(const FetchRequest& request, const EntityDescription& entity, const std::string& selectList,
                 bool withRange, std::string& sql, std::vector<Value>& bindings, DataError* error);

  std::shared_ptr<const ManagedObjectModel> model_;
  std::shared_ptr<PersistentStore> store_;
  std::vector<std::vector<SqlSchema::Column>> columns_;
  std::vector<std::vector<int>> attributeColumns_;  // per entity
  struct RowStatements {
    std::shared_ptr<SqliteStatement> insert, update, remove;
  };
  std::vector<RowStatements> statements_;   // per entity, made on first write
  std::vector<ObjectRegistry> registered_;  // per entity
  Objects changed_;                         // every object with changes since the last save (held until then)
  Objects flushList_;                       // objects whose row in the current view is out of date
  std::shared_ptr<UndoManager> undoManager_;
  int64_t nextLocalKey_ = 0;
  uint64_t nextObserver_ = 0;
  std::vector<std::pair<uint64_t, DidSaveObserver>> observers_;
};

}  // namespace platform
