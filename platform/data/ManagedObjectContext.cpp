/*
 * Keeps one context's objects in step with a SQLite-backed store: it hands out one live object per
 * row, records changes, writes them into an open transaction and commits them on save. Objects
 * arrive through insertNewObject, objectForKey and materialize (fetching) and destinations, and
 * each stored change passes through willChange (listed in changed_, with a snapshot of saved
 * values) and needsFlush (queued in flushList_). flush writes the queued rows inside a BEGIN
 * IMMEDIATE transaction before each fetch, count or to-many query, so SQL sees unsaved changes.
 * save validates, flushes, checks deny rules and commits, while rollback and abandonTransaction
 * drop the transaction and reset the flags. The registry keeps raw pointers per entity and key,
 * turned into shared ones only while the object is still alive.
 */
#include "platform/data/ManagedObjectContext.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "platform/data/SqlPredicateCompiler.h"
#include "platform/data/SqliteDatabase.h"
#include "platform/foundation/Log.h"

namespace platform {

// ---- life ----

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<const ManagedObjectModel> model) : model_(std::move(model)) {
  // All per-entity tables here are indexed by EntityDescription::index(), so they are sized to the
  // model's entity count once and never grow.
  registered_.resize(model_->entityCount());
  statements_.resize(model_->entityCount());
  for (size_t i = 0; i < model_->entityCount(); ++i) {
    const EntityDescription& e = model_->entity(i);
    // The columns of each entity are computed once; writeRow, materialize and the SELECT lists all
    // walk this same order, so binding and reading stay aligned.
    columns_.push_back(SqlSchema::columns(e));
    // Column of each attribute in a fetched row ("_pk" is column 0); 0 for transient attributes.
    std::vector<int> attributeColumns(e.attributeCount(), 0);
    for (size_t c = 0; c < columns_.back().size(); ++c) {
      const SqlSchema::Column& column = columns_.back()[c];
      // Relationship columns hold to-one keys, not attribute values, so only attribute columns
      // enter the map; column c of the schema is row column c + 1 because "_pk" comes first.
      if (!column.relationship) attributeColumns[column.index] = static_cast<int>(c + 1);
    }
    attributeColumns_.push_back(std::move(attributeColumns));
  }
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<PersistentStore> store,
                                                                   DataError* error) {
  if (!store) {
    setDataError(error, DataErrorCode::NoStore, "no store");
    return nullptr;
  }
  // A store takes at most one context; a second create on the same store fails here and leaves the
  // store as it was.
  if (!store->attachContext()) {
    setDataError(error, DataErrorCode::StoreOpen, store->path().string() + " already has a context");
    return nullptr;
  }
  std::shared_ptr<ManagedObjectContext> context(new ManagedObjectContext(store->model()));
  context->store_ = std::move(store);
  return context;
}

// A storeless context keeps objects in memory only: keys come from nextLocalKey_, and save with
// real changes fails with NoStore.
std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(std::shared_ptr<const ManagedObjectModel> model) {
  if (!model || !model->isValidated()) {
    TWYN_LOG_ERROR("a context needs a validated model");
    return nullptr;
  }
  return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(std::move(model)));
}

ManagedObjectContext::~ManagedObjectContext() {
  // Objects outlive their context as plain values: cut every link first.
  for (auto& registry : registered_) {
    // Objects can outlive the context, so their back pointers are cleared; a registered object
    // that is being destroyed still gets its pointer cleared, which is harmless.
    registry.forEach([](ManagedObject* o) { o->context_ = nullptr; });
  }
  // Objects inserted and then deleted are detached and no longer registered, but may still sit in
  // changed_.
  for (auto& o : changed_) o->context_ = nullptr;
  registered_.clear();
  changed_.clear();
  flushList_.clear();
  if (store_) {
    // Unsaved changes written into the open transaction go with the context.
    if (store_->database().inTransaction()) store_->database().exec("ROLLBACK", nullptr);
    store_->detachContext();
  }
}

// ---- registry ----

const EntityDescription* ManagedObjectContext::ownEntity(const EntityDescription* entity) const {
  // An entity from another model instance with the same name is mapped to this model's entity, so
  // ids made elsewhere still resolve; an unknown name gives null.
  if (!entity) return nullptr;
  if (entity->model() == model_.get()) return entity;
  return model_->entityNamed(entity->name());
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registered(const EntityDescription& entity, int64_t key) const {
  // The registry holds raw pointers, so an object whose last shared owner is gone can still be
  // found here until forget runs.
  ManagedObject* o = registered_[entity.index()].find(key);
  // Null while the object is being destroyed.
  return o ? o->weak_from_this().lock() : nullptr;
}

void ManagedObjectContext::registerObject(const std::shared_ptr<ManagedObject>& object) {
  // The slot for this row is overwritten, so registering the same object twice is harmless.
  registered_[object->entity_->index()].slot(object->pk_) = object.get();
}

void ManagedObjectContext::unregisterObject(ManagedObject& object) {
  // Erasing with the object's address removes the entry only if it still points at this object.
  registered_[object.entity_->index()].erase(object.pk_, &object);
}

void ManagedObjectContext::forget(ManagedObject& object) {
  // The object is being destroyed, so the entry of its row is its own, and expired.
  if (object.entity_ && object.entity_->index() < registered_.size()) {
    registered_[object.entity_->index()].erase(object.pk_, &object);
  }
}

void ManagedObjectContext::detach(ManagedObject& object) {
  unregisterObject(object);
  object.context_ = nullptr;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectRegisteredForID(const ManagedObjectID& id) const {
  const EntityDescription* entity = ownEntity(id.entity());
  return entity ? registered(*entity, id.primaryKey()) : nullptr;
}

// Unlike objectForKey, this reports why nothing came back: an unknown entity or a context without
// a store; a missing row still gives null with no error set.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectWithID(const ManagedObjectID& id, DataError* error) {
  const EntityDescription* entity = ownEntity(id.entity());
  if (!entity) {
    setDataError(error, DataErrorCode::InvalidRequest, "the id names no entity of this model");
    return nullptr;
  }
  if (auto o = registered(*entity, id.primaryKey())) return o;
  if (!store_) {
    setDataError(error, DataErrorCode::NoStore, "the context has no store");
    return nullptr;
  }
  return objectForKey(*entity, id.primaryKey());
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectForKey(const EntityDescription& entity, int64_t key) {
  // The live object wins over the row: it may carry unsaved changes that the store lacks.
  if (auto o = registered(entity, key)) return o;
  if (!store_) return nullptr;
  // An object that is not alive has no unsaved changes, so its row is current.
  const auto& cols = columns(entity);
  auto s =
      store_->database().statement(fmt::format("SELECT {} FROM {} WHERE {} = ?", SqlSchema::selectList(entity, cols),
                                               SqlSchema::quote(entity.name()), SqlSchema::quote("_pk")),
                                   nullptr);
  if (!s) return nullptr;
  SqliteStatement::Scope scope(*s);
  s->bindInt64(1, key);
  if (s->step() != SqliteStatement::Step::Row) return nullptr;
  // materialize reads column 0 as the key and the rest in schema order.
  return materialize(entity, *s);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::materialize(const EntityDescription& entity,
                                                                 const SqliteStatement& row) {
  int64_t key = row.int64At(0);
  // The slot is taken by reference so the new object can be stored in it without a second lookup.
  ManagedObject*& slot = registered_[entity.index()].slot(key);
  if (slot) {
    // The object in memory is the current one (unless it is being destroyed right now).
    if (auto o = slot->weak_from_this().lock()) return o;
  }
  // makeObject builds the entity's class; the fields set next are what tie it to this context
  // before awakeFromFetch sees it.
  std::shared_ptr<ManagedObject> o = entity.makeObject();
  o->entity_ = &entity;
  o->model_ = model_;
  o->context_ = this;
  o->pk_ = key;
  // Each value is made in its place straight from its column (transient ones from their default).
  const std::vector<int>& attributeColumns = attributeColumns_[entity.index()];
  // Values are constructed in place one by one and counted in valueCount_, so a throw midway
  // leaves only the built ones to destroy.
  Value* values = o->valueStorage(attributeColumns.size());
  for (size_t i = 0; i < attributeColumns.size(); ++i) {
    if (attributeColumns[i] > 0) {
      // Each value is read as the attribute's declared type, so a column whose stored type differs
      // is converted the same way for every row.
      new (values + i) Value(row.valueAt(attributeColumns[i], entity.attribute(i).type()));
    } else {
      new (values + i) Value(entity.attribute(i).defaultValue());
    }
    ++o->valueCount_;
  }
  const auto& cols = columns(entity);
  if (entity.relationshipCount()) {
    // A null foreign-key column becomes 0, the marker for no destination everywhere in this file.
    o->toOne_.assign(entity.relationshipCount(), 0);
    for (size_t c = 0; c < cols.size(); ++c) {
      int column = static_cast<int>(c + 1);
      if (cols[c].relationship) o->toOne_[cols[c].index] = row.isNull(column) ? 0 : row.int64At(column);
    }
  }
  // A fetched object matches its row both in the saved state and in the transaction's view, so it
  // is neither inserted nor dirty.
  o->stored_ = true;
  o->inDatabase_ = true;
  slot = o.get();
  // The object is registered before awakeFromFetch, so code run there that reaches this row gets
  // this same object back.
  o->awakeFromFetch();
  return o;
}

// ---- changes ----

bool ManagedObjectContext::recordingUndo() const {
  // Without an undo manager, or while registration is off, no undo closures are built at all.
  return undoManager_ && undoManager_->isUndoRegistrationEnabled();
}

void ManagedObjectContext::registerUndo(std::function<void(ManagedObjectContext&)> action) {
  if (!recordingUndo()) return;
  // The action holds the context weakly, so a pending undo neither keeps a destroyed context alive
  // nor runs against it.
  std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
  undoManager_->registerUndo([weak, action = std::move(action)] {
    if (auto self = weak.lock()) action(*self);
  });
}

void ManagedObjectContext::willChange(ManagedObject& object, bool keepValues) {
  // The saved values are copied before the first change of a value; a delete alone changes none
  // (rollback and committed values read the object's own values then).
  if (keepValues && object.stored_ && !object.saved_) {
    object.saved_ =
        std::make_unique<ManagedObject::Snapshot>(ManagedObject::Snapshot{object.copyValues(), object.toOne_});
  }
  // Only stored objects count as updated; a change to an object inserted since the save keeps it
  // reported as inserted.
  if (object.stored_) object.updated_ = true;
  // The flag keeps each object in changed_ once, however many changes it gets.
  if (!object.inChangedList_) {
    object.inChangedList_ = true;
    changed_.push_back(object.shared_from_this());
  }
}

// dirty_ tells writeRow an UPDATE is needed; the list keeps each object queued once until the next
// flush.
void ManagedObjectContext::needsFlush(ManagedObject& object) {
  object.dirty_ = true;
  if (!object.inFlushList_) {
    object.inFlushList_ = true;
    flushList_.push_back(object.shared_from_this());
  }
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName) {
  const EntityDescription* entity = model_->entityNamed(entityName);
  if (!entity) {
    TWYN_LOG_ERROR("no entity named \"{}\" in the model", entityName);
    return nullptr;
  }
  std::shared_ptr<ManagedObject> o = entity->makeObject();
  o->entity_ = entity;
  o->model_ = model_;
  o->context_ = this;
  // With a store the key comes from the store, so it matches the row that flush will insert;
  // without one a local counter starting at 1 is used, leaving 0 free to mean no destination.
  o->pk_ = store_ ? store_->nextPrimaryKey(*entity) : ++nextLocalKey_;
  o->prepareValues(entity->attributeCount());
  for (size_t i = 0; i < entity->attributeCount(); ++i) {
    const Value& initial = entity->attribute(i).defaultValue();
    // A default that cannot be coerced to the attribute's type is dropped, leaving the value null.
    if (initial.isNull()) continue;
    Value v = initial;
    if (ManagedObject::coerce(entity->attribute(i), v)) o->values_[i] = std::move(v);
  }
  // Every to-one starts empty; inverse links are set only by setToOne and setToOneKey.
  o->toOne_.assign(entity->relationshipCount(), 0);
  registerObject(o);
  // Not stored yet, so willChange takes no snapshot and sets no updated flag; the object is listed
  // as inserted and queued for an INSERT.
  willChange(*o);
  needsFlush(*o);
  // Undoing an insert deletes the object; since it was never stored, deleteObject detaches it at
  // once.
  if (recordingUndo()) registerUndo([o](ManagedObjectContext& c) { c.deleteObject(o); });
  o->awakeFromInsert();
  return o;
}

void ManagedObjectContext::undelete(const std::shared_ptr<ManagedObject>& o) {
  // Only a deleted object, or one detached from this context, is brought back; calling it on a
  // live member does nothing.
  if (!o->deleted_ && o->context_ == this) return;
  o->deleted_ = false;
  o->context_ = this;
  // A stored object deleted before was never unregistered, so this only rewrites its slot; an
  // unsaved one is registered again under its old key.
  registerObject(o);
  willChange(*o);
  needsFlush(*o);
  if (recordingUndo()) registerUndo([o](ManagedObjectContext& c) { c.deleteObject(o); });
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& o) {
  // Repeated deletes and objects of other contexts are ignored, which also stops cascades from
  // looping over cycles.
  if (!o || o->context_ != this || o->deleted_) return;
  // Passing false skips the snapshot: a delete alone changes no value, and rollback only needs to
  // clear deleted_.
  willChange(*o, false);
  o->deleted_ = true;
  needsFlush(*o);
  if (recordingUndo()) registerUndo([o](ManagedObjectContext& c) { c.undelete(o); });
  // An object inserted since the save leaves at once (its row, if written, goes with the next
  // flush); a stored one stays registered, reporting isDeleted, until the save.
  if (!o->stored_) detach(*o);

  const EntityDescription& entity = *o->entity_;
  for (size_t i = 0; i < entity.relationshipCount(); ++i) {
    const RelationshipDescription& r = entity.relationship(i);
    const RelationshipDescription* inverse = r.inverseRelationship();
    // Deny is checked at save time by checkDenyRules; NoAction leaves the destinations untouched.
    if (r.deleteRule() == DeleteRule::NoAction || r.deleteRule() == DeleteRule::Deny) continue;
    if (r.isToMany()) {
      DataError error;
      // With a store this flushes first, so the query sees this object's pending changes; a
      // failure is logged and the loop runs over whatever came back.
      Objects targets = destinations(*o, r, &error);
      if (error) TWYN_LOG_ERROR("delete of {}: {}", o->objectID().description(), error.message);
      for (auto& t : targets) {
        if (r.deleteRule() == DeleteRule::Cascade) {
          deleteObject(t);
        } else if (t->toOne_[inverse->index()] == o->pk_) {
          setToOneKey(*t, inverse->index(), 0);
        }
      }
      continue;
    }
    int64_t key = o->toOne_[r.index()];
    if (key == 0) continue;
    // objectForKey may fetch the destination just to update it, which registers it in this
    // context.
    auto target = objectForKey(*r.destinationEntity(), key);
    if (!target) continue;
    if (r.deleteRule() == DeleteRule::Cascade) {
      deleteObject(target);
    } else if (inverse && !inverse->isToMany() && target->toOne_[inverse->index()] == o->pk_) {
      setToOneKey(*target, inverse->index(), 0);
    }
  }
}

bool ManagedObjectContext::setAttribute(ManagedObject& o, size_t index, Value value) {
  const AttributeDescription& a = o.entity_->attribute(index);
  // coerce rewrites the value into the attribute's form in place, so what is compared and stored
  // below is the converted value.
  if (!ManagedObject::coerce(a, value)) {
    TWYN_LOG_ERROR("{}.{} ({}) cannot hold this value", o.entity_->name(), a.name(), attributeTypeName(a.type()));
    return false;
  }
  Value& slot = o.values_[index];
  // An equal value of the same type is not a change: no snapshot, undo action or flush.
  if (slot.type() == value.type() && slot == value) return true;
  if (a.isTransient()) {
    // Transient values live on the object only: no change to save or undo.
    slot = std::move(value);
    return true;
  }
  // willChange must run before the slot is overwritten, so the snapshot holds the old value.
  willChange(o);
  if (recordingUndo()) {
    // The old value is moved into the closure; the slot is assigned fresh right after, so nothing
    // is read from the moved-from value. The undo is skipped once the object has left this
    // context.
    registerUndo([self = o.shared_from_this(), index, old = std::move(slot)](ManagedObjectContext& c) {
      if (self->context_ == &c) c.setAttribute(*self, index, old);
    });
  }
  slot = std::move(value);
  needsFlush(o);
  return true;
}

void ManagedObjectContext::setToOneKey(ManagedObject& o, size_t relationship, int64_t key) {
  int64_t old = o.toOne_[relationship];
  // Writing the same key is not a change, which also ends the chains setToOne starts between two
  // one-to-one sides.
  if (old == key) return;
  willChange(o);
  o.toOne_[relationship] = key;
  needsFlush(o);
  if (recordingUndo()) {
    // Undo restores only this key; for linked sides each setToOneKey call registers its own undo
    // step.
    registerUndo([self = o.shared_from_this(), relationship, old](ManagedObjectContext& c) {
      if (self->context_ == &c) c.setToOneKey(*self, relationship, old);
    });
  }
}

bool ManagedObjectContext::setToOne(ManagedObject& o, const RelationshipDescription& r,
                                    const std::shared_ptr<ManagedObject>& destination) {
  if (destination) {
    // Objects of another context or entity are refused before anything changes.
    if (destination->context_ != this || destination->entity_ != r.destinationEntity()) {
      TWYN_LOG_ERROR("{}.{} takes a {} object of the same context", o.entity_->name(), r.name(),
                     r.destinationEntityName());
      return false;
    }
  }
  int64_t newKey = destination ? destination->pk_ : 0;
  int64_t oldKey = o.toOne_[r.index()];
  // Setting the current destination again changes nothing, inverse included.
  if (oldKey == newKey) return true;
  const RelationshipDescription* inverse = r.inverseRelationship();
  if (inverse && !inverse->isToMany()) {
    // One to one: the old destination lets go, and so does the new destination's old owner.
    if (oldKey) {
      auto old = objectForKey(*r.destinationEntity(), oldKey);
      // The old destination is cleared only while it still points back at this object.
      if (old && old->toOne_[inverse->index()] == o.pk_) setToOneKey(*old, inverse->index(), 0);
    }
    if (destination) {
      int64_t previousOwner = destination->toOne_[inverse->index()];
      // Example: A owns X and B now takes X; X's inverse holds A's key, so A's pointer to X is
      // cleared before X is pointed at B.
      if (previousOwner && previousOwner != o.pk_) {
        auto previous = objectForKey(*o.entity_, previousOwner);
        if (previous && previous->toOne_[r.index()] == destination->pk_) setToOneKey(*previous, r.index(), 0);
      }
      // The destination's side is set before this object's own key.
      setToOneKey(*destination, inverse->index(), o.pk_);
    }
  }
  setToOneKey(o, r.index(), newKey);
  // Rows on the to-many side are untouched, but the old and new owners are marked changed so
  // updatedObjects and the save notice list them; only live, stored, undeleted owners count.
  if (inverse && inverse->isToMany()) {
    // The owners on the to-many side changed too (their rows stay as they are).
    for (int64_t owner : {oldKey, newKey}) {
      if (!owner) continue;
      auto live = registered(*r.destinationEntity(), owner);
      if (live && live->stored_ && !live->deleted_) willChange(*live);
    }
  }
  return true;
}

bool ManagedObjectContext::setToMany(ManagedObject& o, const RelationshipDescription& r, const Objects& wanted) {
  const RelationshipDescription& inverse = *r.inverseRelationship();
  for (auto& w : wanted) {
    // Every wanted object is checked first, so an invalid one leaves the relationship exactly as
    // it was.
    if (!w || w->context_ != this || w->entity_ != r.destinationEntity()) return false;
  }
  auto self = o.shared_from_this();
  // The current set is read from destinations, which with a store flushes first; each one not
  // wanted loses its inverse key.
  for (auto& current : destinations(o, r, nullptr)) {
    if (std::find(wanted.begin(), wanted.end(), current) == wanted.end()) setToOne(*current, inverse, nullptr);
  }
  // Each wanted object points its inverse at this one; those already there are left as they are by
  // setToOne's equal-key check.
  for (auto& w : wanted) setToOne(*w, inverse, self);
  return true;
}

ManagedObjectContext::Objects ManagedObjectContext::destinations(const ManagedObject& o,
                                                                 const RelationshipDescription& r, DataError* error) {
  const EntityDescription& destination = *r.destinationEntity();
  const RelationshipDescription& inverse = *r.inverseRelationship();
  Objects out;
  // Without a store, destinations are found by scanning the live objects of the destination entity
  // and are sorted by key, giving the same order a store query gives.
  if (!store_) {
    // Nothing was ever saved: every destination is alive and registered.
    registered_[destination.index()].forEach([&](ManagedObject* d) {
      if (!d->deleted_ && d->toOne_[inverse.index()] == o.pk_) {
        if (auto live = d->weak_from_this().lock()) out.push_back(std::move(live));
      }
    });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->pk_ < b->pk_; });
    return out;
  }
  // Flushing first makes the query see inserted, deleted and re-linked rows; on failure an empty
  // list goes back with the error set.
  if (!flush(error)) return out;
  const auto& cols = columns(destination);
  auto s = store_->database().statement(
      fmt::format("SELECT {} FROM {} WHERE {} = ? ORDER BY {}", SqlSchema::selectList(destination, cols),
                  SqlSchema::quote(destination.name()), SqlSchema::quote(inverse.name()), SqlSchema::quote("_pk")),
      error);
  if (!s) return out;
  SqliteStatement::Scope scope(*s);
  s->bindInt64(1, o.pk_);
  for (;;) {
    auto step = s->step();
    if (step == SqliteStatement::Step::Done) break;
    if (step == SqliteStatement::Step::Error) {
      store_->database().fail(error, "cannot read " + r.name());
      break;
    }
    // Rows whose object is alive return that object, which after the flush matches its row.
    out.push_back(materialize(destination, *s));
  }
  return out;
}

// ---- writing ----

bool ManagedObjectContext::writeRow(ManagedObject& o, DataError* error) {
  SqliteDatabase& db = store_->database();
  const EntityDescription& entity = *o.entity_;
  const auto& cols = columns(entity);
  RowStatements& statements = statements_[entity.index()];
  // A deleted object reaches writeRow only when it has no row in the view; it then gets no write
  // and leaves flagged as without a row.
  bool wantRow = !o.deleted_;
  auto bindColumns = [&](SqliteStatement& s, int first) {
    for (size_t c = 0; c < cols.size(); ++c) {
      int index = first + static_cast<int>(c);
      // To-one keys are bound as the foreign key, 0 becoming NULL; attribute columns bind the
      // stored value.
      if (cols[c].relationship) {
        int64_t k = o.toOne_[cols[c].index];
        if (k) {
          s.bindInt64(index, k);
        } else {
          s.bindNull(index);
        }
      } else {
        s.bind(index, o.values_[cols[c].index]);
      }
    }
  };
  // A missing row is inserted whether or not the object is dirty; the statement is prepared once
  // per entity and reused.
  if (wantRow && !o.inDatabase_) {
    if (!statements.insert) {
      std::string names = SqlSchema::quote("_pk"), marks = "?";
      for (const auto& c : cols) {
        names += ", " + SqlSchema::quote(c.name(entity));
        marks += ", ?";
      }
      statements.insert = db.statement(
          fmt::format("INSERT INTO {} ({}) VALUES ({})", SqlSchema::quote(entity.name()), names, marks), error);
      if (!statements.insert) return false;
    }
    SqliteStatement& s = *statements.insert;
    SqliteStatement::Scope scope(s);
    s.bindInt64(1, o.pk_);
    bindColumns(s, 2);
    // fail records the database error; the caller then abandons the transaction.
    if (s.step() != SqliteStatement::Step::Done) return db.fail(error, "cannot insert into " + entity.name());
  } else if (wantRow && o.dirty_) {
    if (!cols.empty()) {
      if (!statements.update) {
        std::string sets;
        for (size_t c = 0; c < cols.size(); ++c) {
          sets += (c ? ", " : "") + SqlSchema::quote(cols[c].name(entity)) + " = ?";
        }
        statements.update = db.statement(fmt::format("UPDATE {} SET {} WHERE {} = ?", SqlSchema::quote(entity.name()),
                                                     sets, SqlSchema::quote("_pk")),
                                         error);
        if (!statements.update) return false;
      }
      SqliteStatement& s = *statements.update;
      SqliteStatement::Scope scope(s);
      bindColumns(s, 1);
      // The key goes last, after one placeholder per column.
      s.bindInt64(static_cast<int>(cols.size()) + 1, o.pk_);
      if (s.step() != SqliteStatement::Step::Done) return db.fail(error, "cannot update " + entity.name());
    }
  }
  // After a successful write the view matches the object, so neither an INSERT nor an UPDATE is
  // repeated until the next change.
  o.inDatabase_ = wantRow;
  o.dirty_ = false;
  return true;
}

bool ManagedObjectContext::flush(DataError* error) {
  // Without a store there is nothing to write and the call succeeds.
  if (flushList_.empty() || !store_) return true;
  SqliteDatabase& db = store_->database();
  // The transaction stays open after the flush; only save commits it, and rollback,
  // abandonTransaction or the destructor roll it back.
  if (!db.inTransaction() && !db.exec("BEGIN IMMEDIATE", error)) return false;
  Objects list;
  // The list is swapped out so objects queued during the writes start a new list.
  list.swap(flushList_);
  // Rows to delete are gathered per entity and go in batches after the other writes (a row is
  // written at most once per flush, so the order between them does not matter).
  std::vector<std::vector<int64_t>> doomed;
  for (size_t i = 0; i < list.size(); ++i) {
    ManagedObject& o = *list[i];
    o.inFlushList_ = false;
    // A deleted object with no row in the view falls through to writeRow, which writes nothing and
    // only clears its flags.
    if (o.deleted_ && o.inDatabase_) {
      if (doomed.empty()) doomed.resize(model_->entityCount());
      doomed[o.entity_->index()].push_back(o.pk_);
      o.inDatabase_ = false;
      o.dirty_ = false;
      continue;
    }
    if (!writeRow(o, error)) {
      // Put back what was not written, then start the view over from the saved state.
      for (size_t j = i; j < list.size(); ++j) list[j]->inFlushList_ = false;
      abandonTransaction();
      return false;
    }
  }
  // Deletes run per entity after all inserts and updates.
  for (size_t e = 0; e < doomed.size(); ++e) {
    if (!doomed[e].empty() && !deleteRows(model_->entity(e), doomed[e], error)) {
      abandonTransaction();
      return false;
    }
  }
  return true;
}

bool ManagedObjectContext::deleteRows(const EntityDescription& entity, std::vector<int64_t>& keys, DataError* error) {
  // One prepared statement per entity takes kDeleteBatch rows at a time; a short last batch
  // repeats its last key (IN ignores repeats). Keys in order walk the table and its indexes once.
  SqliteDatabase& db = store_->database();
  RowStatements& statements = statements_[entity.index()];
  if (!statements.remove) {
    const std::vector<std::string_view> marks(kDeleteBatch, "?");
    statements.remove = db.statement(fmt::format("DELETE FROM {} WHERE {} IN ({})", SqlSchema::quote(entity.name()),
                                                 SqlSchema::quote("_pk"), fmt::join(marks, ", ")),
                                     error);
    if (!statements.remove) return false;
  }
  // Sorting puts the keys in table order and makes the padded last batch repeat its greatest key.
  std::sort(keys.begin(), keys.end());
  SqliteStatement& s = *statements.remove;
  for (size_t first = 0; first < keys.size(); first += kDeleteBatch) {
    SqliteStatement::Scope scope(s);
    // Example with a batch of 4 and 6 keys: the first run binds keys 0 to 3, the second binds keys
    // 4 and 5 and then key 5 twice more.
    const size_t n = std::min(kDeleteBatch, keys.size() - first);
    for (size_t i = 0; i < kDeleteBatch; ++i) {
      s.bindInt64(static_cast<int>(i + 1), keys[first + std::min(i, n - 1)]);
    }
    if (s.step() != SqliteStatement::Step::Done) return db.fail(error, "cannot delete from " + entity.name());
  }
  return true;
}

void ManagedObjectContext::abandonTransaction() {
  // After the ROLLBACK the store's view is the last saved state again: each changed object is
  // marked as having a row exactly when it was stored, and is queued to be written in full on the
  // next flush.
  if (store_ && store_->database().inTransaction()) store_->database().exec("ROLLBACK", nullptr);
  for (auto& o : changed_) {
    o->inDatabase_ = o->stored_;
    needsFlush(*o);
  }
}

bool ManagedObjectContext::validateForSave(DataError* error) {
  for (auto& o : changed_) {
    // Deleted objects are not validated; neither are transient attributes, which are never stored.
    if (o->deleted_) continue;
    const EntityDescription& e = *o->entity_;
    for (size_t i = 0; i < e.attributeCount(); ++i) {
      const AttributeDescription& a = e.attribute(i);
      if (a.isTransient()) continue;
      const Value& v = o->values_[i];
      if (v.isNull()) {
        if (!a.isOptional()) {
          return setDataError(error, DataErrorCode::Validation,
                              fmt::format("{}.{} is required ({})", e.name(), a.name(), o->objectID().description()));
        }
        continue;
      }
      // Only integer attributes are range-checked; for example 40000 in an Integer16 attribute
      // fails, while Integer64 takes any value.
      int64_t n = isIntegerType(a.type()) ? v.int64Value() : 0;
      if ((a.type() == AttributeType::Integer16 && (n < INT16_MIN || n > INT16_MAX)) ||
          (a.type() == AttributeType::Integer32 && (n < INT32_MIN || n > INT32_MAX))) {
        return setDataError(
            error, DataErrorCode::Validation,
            fmt::format("{}.{} = {} is out of range for {}", e.name(), a.name(), n, attributeTypeName(a.type())));
      }
    }
  }
  return true;
}

bool ManagedObjectContext::checkDenyRules(DataError* error) {
  for (auto& o : changed_) {
    // Only stored objects being deleted are checked; an object inserted since the save has no
    // saved rows to protect.
    if (!o->deleted_ || !o->stored_) continue;
    const EntityDescription& e = *o->entity_;
    for (size_t i = 0; i < e.relationshipCount(); ++i) {
      const RelationshipDescription& r = e.relationship(i);
      if (r.deleteRule() != DeleteRule::Deny) continue;
      bool has = false;
      if (r.isToMany()) {
        DataError failure;
        // Runs after the flush in save, so destinations deleted in this context are gone from the
        // query and do not block.
        has = !destinations(*o, r, &failure).empty();
        if (failure) {
          if (error) *error = failure;
          return false;
        }
      } else if (int64_t k = o->toOne_[r.index()]) {
        // A to-one destination blocks the delete unless it is deleted too.
        auto target = objectForKey(*r.destinationEntity(), k);
        has = target && !target->deleted_;
      }
      if (has) {
        return setDataError(
            error, DataErrorCode::Validation,
            fmt::format("{} cannot be deleted while its {} remain", o->objectID().description(), r.name()));
      }
    }
  }
  return true;
}

bool ManagedObjectContext::hasChanges() const {
  for (auto& o : changed_) {
    // An object inserted and deleted again before a save does not count as a change.
    if (o->stored_ || !o->deleted_) return true;  // inserted, updated or deleted (not inserted-then-deleted)
  }
  return false;
}

ManagedObjectContext::Objects ManagedObjectContext::insertedObjects() const {
  Objects out;
  for (auto& o : changed_) {
    if (o->isInserted()) out.push_back(o);
  }
  return out;
}

ManagedObjectContext::Objects ManagedObjectContext::updatedObjects() const {
  Objects out;
  for (auto& o : changed_) {
    if (o->isUpdated()) out.push_back(o);
  }
  return out;
}

ManagedObjectContext::Objects ManagedObjectContext::deletedObjects() const {
  Objects out;
  for (auto& o : changed_) {
    if (o->isDeleted()) out.push_back(o);
  }
  return out;
}

bool ManagedObjectContext::save(DataError* error) {
  if (!hasChanges()) {
    // Objects inserted and deleted again leave nothing to write.
    if (!changed_.empty()) {
      // The only changes are objects inserted and deleted again, whose rows may already be in the
      // open transaction: flushing removes them and the commit ends the transaction.
      if (!flush(error)) return false;
      if (store_ && store_->database().inTransaction() && !store_->database().exec("COMMIT", error)) {
        abandonTransaction();
        return false;
      }
      for (auto& o : changed_) {
        o->inChangedList_ = false;
        // These objects were detached at delete time; detaching again clears any entry left and
        // keeps their context null.
        detach(*o);
      }
      changed_.clear();
    }
    return true;
  }
  // Reached only with real changes, so a storeless context can still insert and delete freely
  // without ever saving.
  if (!store_) return setDataError(error, DataErrorCode::NoStore, "the context has no store to save to");
  if (!validateForSave(error)) return false;
  // Validation runs before any write, and deny rules run after the flush, so a failure in either
  // leaves the transaction open with the changes unsaved.
  if (!flush(error) || !checkDenyRules(error)) return false;
  SqliteDatabase& db = store_->database();
  if (db.inTransaction() && !db.exec("COMMIT", error)) {
    abandonTransaction();
    return false;
  }
  ContextDidSaveInfo info;
  // The lists for observers are built only when someone listens.
  const bool tell = !observers_.empty();
  Objects changed;
  // changed_ is swapped out so that observers or awake code may start new changes.
  changed.swap(changed_);
  for (auto& o : changed) {
    o->inChangedList_ = false;
    // A deleted object leaves the context and becomes a plain value; it is reported only if it had
    // been stored.
    if (o->deleted_) {
      if (o->stored_ && tell) info.deletedObjects.push_back(o);
      detach(*o);
      o->deleted_ = false;
      o->stored_ = false;
    } else if (!o->stored_) {
      if (tell) info.insertedObjects.push_back(o);
      // An inserted object becomes stored, so later changes snapshot it and report it as updated.
      o->stored_ = true;
    } else if (o->updated_) {
      if (tell) info.updatedObjects.push_back(o);
    }
    o->updated_ = false;
    o->saved_.reset();
  }
  if (tell) {
    // Observers are called on a copy, so one may add or remove observers during the call.
    auto observers = observers_;
    for (auto& [token, observer] : observers) observer(info);
  }
  return true;
}

void ManagedObjectContext::rollback() {
  if (store_ && store_->database().inTransaction()) store_->database().exec("ROLLBACK", nullptr);
  Objects changed;
  changed.swap(changed_);
  // Queued writes are dropped: after the ROLLBACK the store's view is the last saved state again.
  for (auto& o : flushList_) o->inFlushList_ = false;
  flushList_.clear();
  for (auto& o : changed) {
    o->inChangedList_ = false;
    // Objects never stored leave the context; their keys are not reused.
    if (!o->stored_) {
      detach(*o);
      o->deleted_ = false;
      o->inDatabase_ = false;
    } else {
      if (o->saved_) {
        // Without a snapshot (only deleted, or only marked through a to-many owner) the values are
        // already the saved ones.
        for (size_t i = 0; i < o->valueCount_; ++i) o->values_[i] = std::move(o->saved_->values[i]);
        o->toOne_ = std::move(o->saved_->toOne);
        // Transient values are not part of the saved state; keep them.
      }
      o->deleted_ = false;
      o->updated_ = false;
      o->dirty_ = false;
      // Stored objects have their saved row back in the view, so nothing is queued for them.
      o->inDatabase_ = true;
      // Re-registering puts the object back in its slot, in case the entry was erased.
      registerObject(o);
    }
    o->saved_.reset();
  }
  // Undo actions refer to states that no longer exist, so all of them are dropped.
  if (undoManager_) undoManager_->removeAllActions();
}

void ManagedObjectContext::undo() {
  if (undoManager_) undoManager_->undo();
}

void ManagedObjectContext::redo() {
  if (undoManager_) undoManager_->redo();
}

uint64_t ManagedObjectContext::addDidSaveObserver(DidSaveObserver observer) {
  // Tokens start at 1 and only grow, so a removed token is never handed out again.
  observers_.emplace_back(++nextObserver_, std::move(observer));
  return nextObserver_;
}

void ManagedObjectContext::removeDidSaveObserver(uint64_t token) {
  observers_.erase(
      std::remove_if(observers_.begin(), observers_.end(), [&](const auto& p) { return p.first == token; }),
      observers_.end());
}

// ---- fetching ----

bool ManagedObjectContext::selectSql(const FetchRequest& request, const EntityDescription& entity,
                                     const std::string& selectList, bool withRange, std::string& sql,
                                     std::vector<Value>& bindings, DataError* error) {
  // The select list decides the columns: full rows for fetches, chosen attributes for
  // dictionaries, count(*) for counts.
  sql = fmt::format("SELECT {} FROM {}", selectList, SqlSchema::quote(entity.name()));
  if (request.predicate()) {
    std::string where;
    if (!SqlPredicateCompiler::compile(*request.predicate(), entity, where, bindings, error)) return false;
    sql += " WHERE " + where;
  }
  // Without a range, as for counts, neither ORDER BY nor LIMIT is added and fetchLimit and
  // fetchOffset are left to the caller.
  if (!withRange) return true;
  std::string order;
  for (const SortDescriptor& sort : request.sortDescriptors()) {
    const AttributeDescription* a = entity.attributeNamed(sort.key());
    // Sorting works on stored attributes only; a relationship, a transient or an unknown key fails
    // the request.
    if (!a || a->isTransient()) {
      return setDataError(error, DataErrorCode::InvalidRequest,
                          fmt::format("fetch of {}: cannot sort by \"{}\"", entity.name(), sort.key()));
    }
    order += SqlSchema::quote(a->name()) + (sort.ascending() ? " ASC, " : " DESC, ");
  }
  // Ties keep store order.
  sql += " ORDER BY " + order + SqlSchema::quote("_pk") + " ASC";
  // SQLite reads a negative LIMIT as no limit, so an offset alone still works: offset 5 with no
  // limit binds -1 and 5.
  if (request.fetchLimit() > 0 || request.fetchOffset() > 0) {
    sql += " LIMIT ? OFFSET ?";
    bindings.push_back(request.fetchLimit() > 0 ? Value(static_cast<int64_t>(request.fetchLimit()))
                                                : Value(int64_t{-1}));
    bindings.push_back(Value(static_cast<int64_t>(request.fetchOffset())));
  }
  return true;
}

std::optional<ManagedObjectContext::Objects> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                                       DataError* error) {
  return fetch<ManagedObject>(request, error);
}

std::shared_ptr<SqliteStatement> ManagedObjectContext::startFetch(const FetchRequest& request,
                                                                  const EntityDescription** entityOut,
                                                                  DataError* error) {
  // Checks run before the store check, so a bad request reports InvalidRequest even without a
  // store.
  const EntityDescription* entity = model_->entityNamed(request.entityName());
  if (!entity) {
    setDataError(error, DataErrorCode::InvalidRequest, fmt::format("no entity named \"{}\"", request.entityName()));
    return nullptr;
  }
  // Only validated here: the select list always holds every stored column.
  for (const auto& key : request.propertiesToFetch()) {
    if (!entity->attributeNamed(key) && !entity->relationshipNamed(key)) {
      setDataError(error, DataErrorCode::InvalidRequest, fmt::format("\"{}\" is not a key of {}", key, entity->name()));
      return nullptr;
    }
  }
  if (!store_) {
    setDataError(error, DataErrorCode::NoStore, "the context has no store");
    return nullptr;
  }
  std::string sql;
  std::vector<Value> bindings;
  if (!selectSql(request, *entity, SqlSchema::selectList(*entity, columns(*entity)), true, sql, bindings, error)) {
    return nullptr;
  }
  // The SQL is built before the flush, so a bad predicate or sort fails without writing anything.
  if (!flush(error)) return nullptr;
  auto s = store_->database().statement(sql, error);
  if (!s) return nullptr;
  // The statement comes back unstepped, with bindings in place, for the caller to step through
  // rows.
  s->reset();
  for (size_t i = 0; i < bindings.size(); ++i) s->bind(static_cast<int>(i + 1), bindings[i]);
  *entityOut = entity;
  return s;
}

void ManagedObjectContext::fetchFailed(const EntityDescription& entity, DataError* error) {
  store_->database().fail(error, "fetch of " + entity.name());
}

std::optional<std::vector<Value>> ManagedObjectContext::fetchDictionaries(const FetchRequest& request,
                                                                          DataError* error) {
  const EntityDescription* entity = model_->entityNamed(request.entityName());
  if (!entity) {
    setDataError(error, DataErrorCode::InvalidRequest, fmt::format("no entity named \"{}\"", request.entityName()));
    return std::nullopt;
  }
  std::vector<const AttributeDescription*> attributes;
  // With no properties named, every stored attribute is returned; named keys must each be stored
  // attributes, relationships included in the refusal.
  if (request.propertiesToFetch().empty()) {
    for (size_t i = 0; i < entity->attributeCount(); ++i) {
      if (!entity->attribute(i).isTransient()) attributes.push_back(&entity->attribute(i));
    }
  }
  for (const auto& key : request.propertiesToFetch()) {
    const AttributeDescription* a = entity->attributeNamed(key);
    if (!a || a->isTransient()) {
      setDataError(error, DataErrorCode::InvalidRequest,
                   fmt::format("\"{}\" is not a stored attribute of {}", key, entity->name()));
      return std::nullopt;
    }
    attributes.push_back(a);
  }
  if (!store_) {
    setDataError(error, DataErrorCode::NoStore, "the context has no store");
    return std::nullopt;
  }
  // "_pk" fills column 0 so attribute i sits in column i + 1, matching how the rows are read
  // below.
  std::string list = SqlSchema::quote("_pk");
  for (auto* a : attributes) list += ", " + SqlSchema::quote(a->name());
  std::string sql;
  std::vector<Value> bindings;
  if (!selectSql(request, *entity, list, true, sql, bindings, error)) return std::nullopt;
  if (!flush(error)) return std::nullopt;
  auto s = store_->database().statement(sql, error);
  if (!s) return std::nullopt;
  SqliteStatement::Scope scope(*s);
  for (size_t i = 0; i < bindings.size(); ++i) s->bind(static_cast<int>(i + 1), bindings[i]);
  std::vector<Value> out;
  for (;;) {
    auto step = s->step();
    if (step == SqliteStatement::Step::Done) break;
    if (step == SqliteStatement::Step::Error) {
      store_->database().fail(error, "fetch of " + entity->name());
      return std::nullopt;
    }
    Value row = Value::emptyDictionary();
    for (size_t i = 0; i < attributes.size(); ++i) {
      Value v = s->valueAt(static_cast<int>(i + 1), attributes[i]->type());
      // Null values are left out, so a dictionary holds only the attributes that have values.
      if (!v.isNull()) row.set(Value(attributes[i]->name()), std::move(v));
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<size_t> ManagedObjectContext::countForFetchRequest(const FetchRequest& request, DataError* error) {
  const EntityDescription* entity = model_->entityNamed(request.entityName());
  if (!entity) {
    setDataError(error, DataErrorCode::InvalidRequest, fmt::format("no entity named \"{}\"", request.entityName()));
    return std::nullopt;
  }
  if (!store_) {
    setDataError(error, DataErrorCode::NoStore, "the context has no store");
    return std::nullopt;
  }
  std::string sql;
  std::vector<Value> bindings;
  // Sort descriptors are not checked for counts, since no ORDER BY is built.
  if (!selectSql(request, *entity, "count(*)", false, sql, bindings, error)) return std::nullopt;
  if (!flush(error)) return std::nullopt;
  auto s = store_->database().statement(sql, error);
  if (!s) return std::nullopt;
  SqliteStatement::Scope scope(*s);
  for (size_t i = 0; i < bindings.size(); ++i) s->bind(static_cast<int>(i + 1), bindings[i]);
  if (s->step() != SqliteStatement::Step::Row) {
    store_->database().fail(error, "count of " + entity->name());
    return std::nullopt;
  }
  size_t total = static_cast<size_t>(s->int64At(0));
  // Offset and limit are applied to the total: with 10 rows, offset 3 and limit 5 the count is 5;
  // with offset 12 it is 0.
  size_t count = total > request.fetchOffset() ? total - request.fetchOffset() : 0;
  if (request.fetchLimit() > 0) count = std::min(count, request.fetchLimit());
  return count;
}

}  // namespace platform
