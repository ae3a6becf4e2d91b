/*
 * End-to-end tests of the managed object context over a real SQLite file. A fixture opens a fresh
 * store per test, with helpers to insert notes, reopen as after a restart, and fetch titles sorted
 * by title. The tests cover round trips through save and reopen, and fetch predicates, sorting and
 * paging with their in-memory meaning. They also cover rollback, delete rules, relationship
 * inverses, save validation, observers, nested fetches, and objects outliving their store.
 */
#include <gtest/gtest.h>

#include "platform/data/tests/TestModel.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {
namespace {

class ContextTest : public ::testing::Test {
 protected:
  // Each test gets the same path in its own temp directory, so data never leaks between tests.
  void SetUp() override {
    model_ = makeTestModel();
    path_ = tempDir() / "Twynhome_1_2.sqlite";
    context_ = openContext(path_, model_);
    ASSERT_TRUE(context_);
  }

  // Closes the store and opens it again, as after a restart.
  void reopen() {
    // The old context is released before opening again, so the file is not held by two contexts,
    // which a store refuses.
    context_.reset();
    DataError error;
    context_ = openContext(path_, model_, &error);
    ASSERT_TRUE(context_) << error.message;
  }

  std::shared_ptr<TestNote> note(const std::string& title, int32_t rank) {
    auto n = context_->insertNewObject<TestNote>("Note");
    n->setTitle(title);
    n->setRank(rank);
    return n;
  }

  // A nil title shows as "<nil>", which lets expected lists include rows with missing titles.
  std::vector<std::string> titles(const FetchRequest& request) {
    DataError error;
    auto notes = context_->fetch<TestNote>(request, &error);
    EXPECT_TRUE(notes) << error.message;
    std::vector<std::string> out;
    if (notes) {
      for (auto& n : *notes) out.push_back(n->title().value_or("<nil>"));
    }
    return out;
  }

  // Sorted by title as bytes: uppercase comes before lowercase, accented letters after ASCII, and
  // nil first.
  std::vector<std::string> titlesWhere(const std::string& format, const std::vector<Value>& args = {}) {
    DataError error;
    auto predicate = Predicate::withFormat(format, args, &error);
    EXPECT_TRUE(predicate) << format << ": " << error.message;
    FetchRequest request("Note");
    request.setPredicate(predicate);
    request.setSortDescriptors({SortDescriptor("title")});
    return titles(request);
  }

  std::shared_ptr<ManagedObjectModel> model_;
  std::filesystem::path path_;
  std::shared_ptr<ManagedObjectContext> context_;
};

using Titles = std::vector<std::string>;

// The 1400000000.25 timestamp checks that fractions of a second survive REAL storage. The
// non-ASCII name checks UTF-8 text, and the blob with 0 and 0xff bytes checks binary data.
TEST_F(ContextTest, TwoEntitiesWithToManyRoundTripThroughSaveAndReopen) {
  auto book = context_->insertNewObject<TestBook>("Book");
  book->setName("日记");
  book->setShelf(3);
  Date when = Date::fromTimeIntervalSince1970(1400000000.25);
  for (int i = 0; i < 3; ++i) {
    auto n = note("note " + std::to_string(i), i);
    n->setScore(i + 0.5);
    n->setFlag(i % 2 == 1);
    n->setWhen(when.addingTimeInterval(i));
    n->setBlob(Data{0, static_cast<uint8_t>(i), 0xff});
    // 2^40 needs more than 32 bits, so it checks the 64-bit column path.
    n->setBig(int64_t{1} << 40);
    book->addNote(n);
  }
  auto loose = note("loose", 9);  // no book, nil values
  ASSERT_TRUE(context_->save());
  ManagedObjectID bookID = book->objectID();
  // Releasing the strong references lets reopen() build fresh objects from rows instead of
  // returning the old ones.
  book.reset();
  loose.reset();
  reopen();

  auto found = std::dynamic_pointer_cast<TestBook>(context_->objectWithID(bookID));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name(), "日记");
  EXPECT_EQ(found->shelf(), 3);
  auto notes = found->notes();
  // The to-many relationship comes back in insertion order, note 0 to 2.
  ASSERT_EQ(notes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notes[i]->title(), "note " + std::to_string(i));
    EXPECT_EQ(notes[i]->rank(), i);
    EXPECT_DOUBLE_EQ(*notes[i]->score(), i + 0.5);
    EXPECT_EQ(notes[i]->flag(), i % 2 == 1);
    EXPECT_EQ(notes[i]->when(), when.addingTimeInterval(i));
    EXPECT_EQ(notes[i]->blob(), (Data{0, static_cast<uint8_t>(i), 0xff}));
    EXPECT_EQ(notes[i]->big(), int64_t{1} << 40);
    EXPECT_EQ(notes[i]->book(), found);
  }
  auto all = context_->fetch<TestNote>(FetchRequest("Note"));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 4u);
  // Without sort descriptors, store order puts the loose note, inserted last, at the back.
  auto lonely = all->back();
  EXPECT_EQ(lonely->title(), "loose");
  EXPECT_FALSE(lonely->book());
  EXPECT_FALSE(lonely->score().has_value());
  EXPECT_FALSE(lonely->when().has_value());
  // Values keep the storage width of their attribute.
  EXPECT_EQ(found->valueForKey("shelf").numberKind(), Value::NumberKind::Int16);
  EXPECT_EQ(lonely->valueForKey("rank").numberKind(), Value::NumberKind::Int32);
}

TEST_F(ContextTest, FetchWithPredicateSortLimitAndOffset) {
  // Ranks are i % 4, so rank >= 1 leaves n1..n3, n5..n7 and n9, seven notes. Scores equal i and
  // break ties within a rank.
  for (int i = 0; i < 10; ++i) note("n" + std::to_string(i), i % 4)->setScore(i);
  ASSERT_TRUE(context_->save());

  FetchRequest request("Note");
  request.setPredicate(Predicate::withFormat("rank >= %d", {1}));
  request.setSortDescriptors({SortDescriptor("rank", false), SortDescriptor("score")});
  // Rank descending gives 3: n3, n7; then 2: n2, n6; then 1: n1, n5, n9, each ordered by ascending
  // score.
  EXPECT_EQ(titles(request), (Titles{"n3", "n7", "n2", "n6", "n1", "n5", "n9"}));
  request.setFetchLimit(3);
  EXPECT_EQ(titles(request), (Titles{"n3", "n7", "n2"}));
  request.setFetchOffset(2);
  // With offset 2 and limit 3 the first two, n3 and n7, are skipped.
  EXPECT_EQ(titles(request), (Titles{"n2", "n6", "n1"}));
  // A limit of zero means no limit; offset 5 leaves the last two of the seven.
  request.setFetchLimit(0);
  request.setFetchOffset(5);
  EXPECT_EQ(titles(request), (Titles{"n5", "n9"}));
  // The count applies the offset too: 7 matches minus 5 skipped leaves 2.
  EXPECT_EQ(context_->countForFetchRequest(request), 2u);
  request.setFetchOffset(50);
  EXPECT_TRUE(titles(request).empty());
  EXPECT_EQ(context_->countForFetchRequest(request), 0u);

  // Without sort descriptors, store (insertion) order.
  FetchRequest plain("Note");
  plain.setFetchLimit(2);
  EXPECT_EQ(titles(plain), (Titles{"n0", "n1"}));
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 10u);

  // Dictionaries of the properties to fetch.
  FetchRequest dictionaries("Note");
  dictionaries.setPropertiesToFetch({"title", "rank"});
  dictionaries.setPredicate(Predicate::withFormat("title == %@", {"n5"}));
  auto rows = context_->fetchDictionaries(dictionaries);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["title"].string(), "n5");
  EXPECT_EQ((*rows)[0]["rank"].intValue(), 1);
  // Only the requested properties appear as keys in each dictionary.
  EXPECT_FALSE((*rows)[0].contains(Value("score")));
}

TEST_F(ContextTest, FetchesSeeUnsavedChanges) {
  auto a = note("a", 1);
  auto b = note("b", 2);
  ASSERT_TRUE(context_->save());
  auto c = note("c", 3);      // inserted, unsaved
  b->setRank(10);             // changed, unsaved
  context_->deleteObject(a);  // deleted, unsaved
  // a is deleted but unsaved, b's new rank 10 is unsaved and c is unsaved, yet the fetch sees all
  // three changes.
  EXPECT_EQ(titlesWhere("rank > 1"), (Titles{"b", "c"}));
  EXPECT_EQ(titlesWhere("rank == 10"), (Titles{"b"}));
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 2u);

  // Rollback brings the saved state back, in memory and in fetches.
  context_->rollback();
  EXPECT_EQ(b->rank(), 2);
  EXPECT_FALSE(a->isDeleted());
  // The unsaved insert is dropped from the context entirely, not just hidden.
  EXPECT_EQ(c->managedObjectContext(), nullptr);
  EXPECT_EQ(titlesWhere("TRUEPREDICATE"), (Titles{"a", "b"}));
  EXPECT_FALSE(context_->hasChanges());
}

TEST_F(ContextTest, SameObjectForTheSameRowWhileItLives) {
  auto n = note("same", 1);
  // measuredWidth is a plain member that is not stored, so it tells whether the same object or a
  // new one comes back.
  n->measuredWidth = 42;
  ASSERT_TRUE(context_->save());
  auto fetched = context_->fetch<TestNote>(FetchRequest("Note"));
  ASSERT_TRUE(fetched);
  ASSERT_EQ(fetched->size(), 1u);
  EXPECT_EQ((*fetched)[0], n);
  EXPECT_EQ((*fetched)[0]->measuredWidth, 42);
  EXPECT_EQ(context_->objectWithID(n->objectID()), n);

  // Once nobody holds it, the row comes back as a fresh object with no transient state.
  ManagedObjectID id = n->objectID();
  n.reset();
  fetched.reset();
  // The context keeps no strong reference: once the last holder is gone, the object is no longer
  // registered.
  EXPECT_FALSE(context_->objectRegisteredForID(id));
  auto again = std::dynamic_pointer_cast<TestNote>(context_->objectWithID(id));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->title(), "same");
  EXPECT_EQ(again->measuredWidth, 0);
  EXPECT_EQ(context_->objectWithID(id), again);

  // Declared transient attributes are never stored either.
  again->setValue(Value("kept in memory"), "scratch");
  // A transient attribute is not a stored change, so the object stays unchanged.
  EXPECT_FALSE(again->hasChanges());
  EXPECT_EQ(again->valueForKey("scratch").string(), "kept in memory");

  // A row that does not exist has no object.
  EXPECT_FALSE(context_->objectWithID(ManagedObjectID(id.entity(), 999)));
}

TEST_F(ContextTest, PredicatesMatchLikeInMemory) {
  auto a = note("alpha", 1);
  a->setFlag(true);
  a->setScore(1.5);
  auto b = note("Beta", 2);
  b->setFlag(false);
  // Leaving flag and score unset on some notes gives each predicate a NULL case to handle.
  auto c = note("gamma", 3);  // flag nil
  c->setScore(3);
  auto e = note("Élan", 4);
  // This note has no title and no rank, so it tests nil on both sides of comparisons.
  auto nil = context_->insertNewObject<TestNote>("Note");  // title and rank nil
  (void)nil;
  auto book = context_->insertNewObject<TestBook>("Book");
  book->addNote(b);
  ASSERT_TRUE(context_->save());

  struct Case {
    std::string format;
    std::vector<Value> args;
    Titles expected;
  };
  // Expected titles are in byte order: "<nil>" first, then "Beta" before "alpha", and "Élan" after
  // "gamma" because of its high UTF-8 bytes. Comparisons with a nil value are false, never
  // unknown.
  std::vector<Case> cases = {
      {"%K == %@", {"title", "alpha"}, {"alpha"}},
      {"rank == %d", {2}, {"Beta"}},
      {"rank != 2", {}, {"<nil>", "alpha", "gamma", "Élan"}},  // nil != 2 holds
      {"NOT (rank < 3)", {}, {"<nil>", "gamma", "Élan"}},      // nil < 3 is false, so NOT holds
      {"rank < 3", {}, {"Beta", "alpha"}},
      {"title == nil", {}, {"<nil>"}},
      {"title != nil AND rank <= 2", {}, {"Beta", "alpha"}},
      {"rank == 1 OR rank == 4", {}, {"alpha", "Élan"}},
      {"rank IN %@", {Value::Array{Value(1), Value(3)}}, {"alpha", "gamma"}},
      {"rank IN {2, nil}", {}, {"<nil>", "Beta"}},
      {"rank IN %@", {Value::emptyArray()}, {}},
      {"rank BETWEEN {2, 3}", {}, {"Beta", "gamma"}},
      {"flag == YES", {}, {"alpha"}},
      {"flag == NO", {}, {"Beta"}},
      {"score > rank", {}, {"alpha"}},  // key against key
      {"title BEGINSWITH 'a'", {}, {"alpha"}},
      {"title BEGINSWITH[c] 'B'", {}, {"Beta"}},
      {"title ENDSWITH 'ma'", {}, {"gamma"}},
      {"title CONTAINS 'amm'", {}, {"gamma"}},
      {"title BEGINSWITH[cd] 'el'", {}, {"Élan"}},
      {"title ==[c] 'BETA'", {}, {"Beta"}},
      {"title BEGINSWITH nil", {}, {}},
      {"book == %@", {Value(std::static_pointer_cast<ValueObject>(book))}, {"Beta"}},
      {"book != nil", {}, {"Beta"}},
      {"SELF == %@", {Value(std::static_pointer_cast<ValueObject>(c))}, {"gamma"}},
      {"2 < rank AND rank < 4", {}, {"gamma"}},
      {"FALSEPREDICATE", {}, {}},
  };
  // Each case is reported with its format when it fails.
  for (const auto& t : cases) {
    EXPECT_EQ(titlesWhere(t.format, t.args), t.expected) << t.format;
  }
}

TEST_F(ContextTest, ValuesWithQuotesOrSqlAreMatchedLiterallyAndHarmlessly) {
  // Each string would change the query if pasted into SQL, or the format, unbound. All of them
  // must match only themselves.
  const std::string tricky[] = {"it's", "\"quoted\"", "x' OR '1'='1", "'); DROP TABLE \"Note\"; --", "%@", "50%_"};
  for (const auto& t : tricky) note(t, 1);
  note("plain", 2);
  ASSERT_TRUE(context_->save());
  for (const auto& t : tricky) {
    EXPECT_EQ(titlesWhere("title == %@", {t}), (Titles{t})) << t;
    EXPECT_EQ(titlesWhere("%K == %@", {"title", t}), (Titles{t})) << t;
  }
  // Quotes inside the format's own literals.
  EXPECT_EQ(titlesWhere("title == 'it\\'s'"), (Titles{"it's"}));
  EXPECT_EQ(titlesWhere(R"(title == "x' OR '1'='1")"), (Titles{"x' OR '1'='1"}));
  EXPECT_EQ(titlesWhere(R"(title == "'); DROP TABLE \"Note\"; --")"), (Titles{"'); DROP TABLE \"Note\"; --"}));
  EXPECT_EQ(titlesWhere("title == '%@'"), (Titles{"%@"}));
  // '%' is matched literally, not as a LIKE wildcard: only the two titles containing it match.
  EXPECT_EQ(titlesWhere("title CONTAINS '%'"), (Titles{"%@", "50%_"}));

  // A key must name a declared attribute: SQL text as a key is refused.
  for (const std::string key : {"title\" OR 1=1 --", "rank; DROP TABLE Note", "_pk", "sqlite_master", "book.name"}) {
    DataError error;
    FetchRequest request("Note");
    request.setPredicate(Predicate::withFormat("%K == %@", {key, "x"}));
    EXPECT_FALSE(context_->executeFetchRequest(request, &error)) << key;
    EXPECT_EQ(error.code, DataErrorCode::InvalidRequest) << key;
  }
  DataError error;
  FetchRequest sorted("Note");
  sorted.setSortDescriptors({SortDescriptor("title; DROP TABLE Note")});
  EXPECT_FALSE(context_->executeFetchRequest(sorted, &error));
  EXPECT_EQ(error.code, DataErrorCode::InvalidRequest);
  // An unknown entity name fails the fetch as well.
  EXPECT_FALSE(context_->executeFetchRequest(FetchRequest("Note; DROP TABLE Note"), &error));

  // Everything is still there.
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 7u);
}

TEST_F(ContextTest, ComparingWithValuesOfTheWrongKindIsAnError) {
  note("x", 1);
  auto book = context_->insertNewObject<TestBook>("Book");
  struct Case {
    const char* format;
    std::vector<Value> args;
  };
  // Every format parses, so the refusal comes at fetch time. The mismatches include an object
  // against a string, a string or dictionary against an object, a non-list after IN, a one-element
  // BETWEEN, a to-many key, a transient key and a constant on the left of IN.
  std::vector<Case> cases = {
      {"book == %@", {"not an object"}},
      {"title == %@", {Value(std::static_pointer_cast<ValueObject>(book))}},
      {"title == %@", {Value::emptyDictionary()}},
      {"title BEGINSWITH 3", {}},
      {"rank IN 3", {}},
      {"rank BETWEEN {1}", {}},
      {"notes == nil", {}},
      {"scratch == 'x'", {}},
      {"3 IN rank", {}},
  };
  for (const auto& t : cases) {
    DataError error;
    auto predicate = Predicate::withFormat(t.format, t.args, &error);
    ASSERT_TRUE(predicate) << t.format << ": " << error.message;
    FetchRequest request("Note");
    request.setPredicate(predicate);
    EXPECT_FALSE(context_->executeFetchRequest(request, &error)) << t.format;
    EXPECT_EQ(error.code, DataErrorCode::InvalidRequest) << t.format;
  }
}

TEST_F(ContextTest, DeleteRulesNullifyCascadeAndDeny) {
  // Nullify (the test model's book -> notes): notes stay, without book.
  auto book = context_->insertNewObject<TestBook>("Book");
  auto n1 = note("one", 1);
  book->addNote(n1);
  ASSERT_TRUE(context_->save());
  auto n2 = note("two", 2);
  book->addNote(n2);
  // Adding to a to-many relationship changes the book, even though its table has no column for it.
  EXPECT_TRUE(book->isUpdated());  // its set of notes changed
  ASSERT_TRUE(context_->save());
  context_->deleteObject(n2);
  context_->deleteObject(book);
  EXPECT_TRUE(book->isDeleted());
  // Nullify clears the note's side at delete time, before the save.
  EXPECT_FALSE(n1->book());
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(book->managedObjectContext(), nullptr);
  EXPECT_EQ(titlesWhere("book == nil"), (Titles{"one"}));

  // Cascade (message -> attachment).
  auto message = context_->insertNewObject<TestMessage>("Message");
  auto attachment = context_->insertNewObject<TestAttachment>("Attachment");
  message->setAttachment(attachment);
  ASSERT_TRUE(context_->save());
  context_->deleteObject(message);
  // The cascade marks the attachment deleted as soon as the message is deleted.
  EXPECT_TRUE(attachment->isDeleted());
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Attachment")), 0u);
}

TEST_F(ContextTest, ManyDeletesAtOnceRemoveExactlyTheirRowsAndRollBackWhole) {
  // More rows than one delete statement takes, over two entities (the cascade to attachments),
  // with a last batch that is not full.
  constexpr int kNotes = 301;
  std::vector<std::shared_ptr<TestNote>> notes;
  for (int i = 0; i < kNotes; ++i) notes.push_back(note("n" + std::to_string(i), i));
  // 70 message and attachment pairs; deleting every second message cascades to half of the
  // attachments.
  for (int i = 0; i < 70; ++i) {
    auto message = context_->insertNewObject<TestMessage>("Message");
    message->setAttachment(context_->insertNewObject<TestAttachment>("Attachment"));
  }
  ASSERT_TRUE(context_->save());
  auto messages = context_->fetch<TestMessage>(FetchRequest("Message"));
  ASSERT_TRUE(messages);

  auto deleteMost = [&] {
    for (auto& n : notes) {
      // Ranks 0 to 300; those not divisible by 3 go, 200 notes, leaving 0, 3, … 300, which is 101
      // notes.
      if (n->rank().value_or(0) % 3 != 0) context_->deleteObject(n);
    }
    // Indexes 0, 2, … 68 are 35 messages, and each takes its attachment, leaving 35 of 70.
    for (size_t i = 0; i < messages->size(); i += 2) context_->deleteObject((*messages)[i]);
  };
  deleteMost();
  // notes[1] has rank 1, so it is among the deleted.
  notes[1]->setRank(1000);  // a value changed after the delete still rolls back
  // A fetch writes the deletes into the open transaction; rollback undoes them all.
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), 101u);
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Attachment")), 35u);
  context_->rollback();
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Note")), static_cast<size_t>(kNotes));
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Attachment")), 70u);
  EXPECT_EQ(notes[1]->rank(), 1);
  EXPECT_FALSE(notes[1]->isDeleted());

  deleteMost();
  ASSERT_TRUE(context_->save());
  reopen();
  // The survivors in rank order are exactly n0, n3, … n300.
  Titles kept;
  for (int i = 0; i < kNotes; i += 3) kept.push_back("n" + std::to_string(i));
  FetchRequest byRank("Note");
  byRank.setSortDescriptors({SortDescriptor("rank")});
  EXPECT_EQ(titles(byRank), kept);
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Message")), 35u);
  EXPECT_EQ(context_->countForFetchRequest(FetchRequest("Attachment")), 35u);
  // Every message left still has its own attachment.
  auto left = context_->fetch<TestMessage>(FetchRequest("Message"));
  ASSERT_TRUE(left);
  // Checks that no deleted message took another message's attachment.
  for (auto& m : *left) {
    ASSERT_TRUE(m->attachment());
    EXPECT_EQ(m->attachment()->message(), m);
  }
}

TEST(ContextDenyTest, DenyRuleRefusesTheSave) {
  TestModelOptions options;
  // Deny on book to notes: a book with notes cannot be deleted.
  options.bookNotesRule = DeleteRule::Deny;
  auto context = openContext(tempDir() / "deny.sqlite", makeTestModel(options));
  auto book = context->insertNewObject<TestBook>("Book");
  auto n = context->insertNewObject<TestNote>("Note");
  book->addNote(n);
  ASSERT_TRUE(context->save());
  context->deleteObject(book);
  DataError error;
  // The refusal comes at save as a validation error, not at deleteObject().
  EXPECT_FALSE(context->save(&error));
  EXPECT_EQ(error.code, DataErrorCode::Validation);
  // Once the note has gone too, the book may go.
  context->deleteObject(n);
  EXPECT_TRUE(context->save(&error)) << error.message;
}

TEST_F(ContextTest, OneToOneInversesStayInStep) {
  auto m1 = context_->insertNewObject<TestMessage>("Message");
  auto m2 = context_->insertNewObject<TestMessage>("Message");
  auto a = context_->insertNewObject<TestAttachment>("Attachment");
  m1->setAttachment(a);
  EXPECT_EQ(a->message(), m1);
  // Taking the attachment clears m1's side: a one-to-one holds one partner on each side.
  m2->setAttachment(a);  // takes it from m1
  EXPECT_EQ(a->message(), m2);
  EXPECT_FALSE(m1->attachment());
  // Clearing from the attachment's side clears the message's side too.
  a->setMessage(nullptr);
  EXPECT_FALSE(m2->attachment());
  a->setMessage(m1);
  EXPECT_EQ(m1->attachment(), a);
  ASSERT_TRUE(context_->save());
  ManagedObjectID id = m1->objectID();
  m1.reset();
  m2.reset();
  a.reset();
  // After reopen both sides are rebuilt from the stored column alone.
  reopen();
  auto m = std::dynamic_pointer_cast<TestMessage>(context_->objectWithID(id));
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->attachment());
  EXPECT_EQ(m->attachment()->message(), m);

  // Rollback puts relationships back as saved, on both sides.
  auto spare = context_->insertNewObject<TestAttachment>("Attachment");
  m->setAttachment(spare);
  EXPECT_FALSE(m->attachment<TestAttachment>() == nullptr);
  // Rollback restores the saved partner a, and the unsaved spare leaves the context.
  context_->rollback();
  ASSERT_TRUE(m->attachment());
  EXPECT_EQ(m->attachment()->message(), m);
  EXPECT_EQ(spare->managedObjectContext(), nullptr);

  // An object of another entity does not fit.
  auto book = context_->insertNewObject<TestBook>("Book");
  // Both the typed setter and setValue refuse an object of the wrong entity.
  EXPECT_FALSE(m->setRelatedObject("attachment", book));
  EXPECT_FALSE(m->setValue(Value(std::static_pointer_cast<ValueObject>(book)), "attachment"));
}

TEST_F(ContextTest, ToManyCanBeReadAndReplacedThroughValues) {
  auto book = context_->insertNewObject<TestBook>("Book");
  auto a = note("a", 1), b = note("b", 2), c = note("c", 3);
  book->addNote(a);
  book->addNote(b);
  ASSERT_TRUE(context_->save());
  Value::Array replacement{Value(std::static_pointer_cast<ValueObject>(b)),
                           Value(std::static_pointer_cast<ValueObject>(c))};
  // Setting the array replaces the whole set: a leaves, c joins, and each note's inverse follows.
  EXPECT_TRUE(book->setValue(Value(replacement), "notes"));
  EXPECT_FALSE(a->book());
  EXPECT_EQ(c->book(), book);
  Value notes = book->valueForKey("notes");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.at(0).objectAs<TestNote>(), b);
  EXPECT_EQ(notes.at(1).objectAs<TestNote>(), c);
  book->removeNote(b);
  // Removing a note that is not in the set is a no-op.
  book->removeNote(a);  // not in the set: nothing happens
  EXPECT_EQ(book->notes().size(), 1u);
  EXPECT_FALSE(book->setValue(Value("not objects"), "notes"));
}

TEST_F(ContextTest, SaveRefusesMissingRequiredValuesAndOutOfRangeIntegers) {
  auto model = std::make_shared<ManagedObjectModel>();
  auto& e = model->addEntity("Thing");
  e.addAttribute("name", AttributeType::String).setOptional(false);
  e.addAttribute("small", AttributeType::Integer16);
  // The default of 7 is applied at insert, before any save.
  e.addAttribute("kind", AttributeType::Integer32).setDefaultValue(Value(7));
  ASSERT_TRUE(model->validate());
  auto context = openContext(tempDir() / "things.sqlite", model);
  auto thing = context->insertNewObject("Thing");
  EXPECT_EQ(thing->valueForKey("kind").intValue(), 7);
  DataError error;
  // The required name is still unset.
  EXPECT_FALSE(context->save(&error));
  EXPECT_EQ(error.code, DataErrorCode::Validation);
  thing->setValue(Value("named"), "name");
  // 40000 exceeds the Integer16 maximum of 32767, so the save fails; -40 fits.
  thing->setValue(Value(40000), "small");
  EXPECT_FALSE(context->save(&error));
  EXPECT_EQ(error.code, DataErrorCode::Validation);
  thing->setValue(Value(-40), "small");
  EXPECT_TRUE(context->save(&error)) << error.message;

  // Values of the wrong kind are refused and change nothing.
  EXPECT_FALSE(thing->setValue(Value("text"), "small"));
  EXPECT_FALSE(thing->setValue(Value(3), "name"));
  EXPECT_FALSE(thing->setValue(Value(3), "nosuchkey"));
  EXPECT_FALSE(thing->hasChanges());
}

TEST_F(ContextTest, ObserversHearWhatEachSaveWrote) {
  std::vector<ContextDidSaveInfo> heard;
  uint64_t token = context_->addDidSaveObserver([&](const ContextDidSaveInfo& info) { heard.push_back(info); });
  auto a = note("a", 1);
  auto b = note("b", 2);
  ASSERT_TRUE(context_->save());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].insertedObjects.size(), 2u);
  EXPECT_TRUE(heard[0].updatedObjects.empty());

  a->setRank(5);
  context_->deleteObject(b);
  // An object inserted and deleted before any save appears in no set and no notification.
  auto dropped = note("c", 3);  // inserted and deleted again: no trace
  context_->deleteObject(dropped);
  EXPECT_TRUE(a->isUpdated());
  EXPECT_EQ(context_->updatedObjects().size(), 1u);
  EXPECT_EQ(context_->deletedObjects().size(), 1u);
  EXPECT_TRUE(context_->insertedObjects().empty());
  ASSERT_TRUE(context_->save());
  ASSERT_EQ(heard.size(), 2u);
  ASSERT_EQ(heard[1].updatedObjects.size(), 1u);
  EXPECT_EQ(heard[1].updatedObjects[0], a);
  ASSERT_EQ(heard[1].deletedObjects.size(), 1u);
  EXPECT_EQ(heard[1].deletedObjects[0], b);
  EXPECT_TRUE(heard[1].insertedObjects.empty());

  // A save without changes writes nothing and tells nobody.
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(heard.size(), 2u);
  // After removal the token's observer is not called, though the save writes a row.
  context_->removeDidSaveObserver(token);
  note("d", 4);
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(heard.size(), 2u);
}

// An entity class whose objects, when made from a row, run a fetch of their own entity.
class CuriousNote : public ManagedObject {
 public:
  static inline int nestedFetches = 0;

 protected:
  void awakeFromFetch() override {
    // Only the first awakened object fetches, so the inner fetch cannot recurse forever. Later
    // awakenings, including those of the inner fetch, only count.
    if (nestedFetches++ > 0) return;
    // Runs while the outer fetch of the same entity is still reading its rows; the outer result
    // must still hold all three, in order.
    auto all = managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
    EXPECT_TRUE(all && all->size() == 3);
  }
};

TEST(ContextReentryTest, AFetchInsideAFetchLeavesTheOuterOneWhole) {
  auto model = std::make_shared<ManagedObjectModel>();
  model->addEntity("Note").setClass<CuriousNote>().addAttribute("n", AttributeType::Integer32);
  ASSERT_TRUE(model->validate());
  auto path = tempDir() / "reentry.sqlite";
  {
    auto context = openContext(path, model);
    for (int i = 0; i < 3; ++i) context->insertNewObject("Note")->setValue(Value(i), "n");
    ASSERT_TRUE(context->save());
  }
  auto context = openContext(path, model);
  auto all = context->executeFetchRequest(FetchRequest("Note"));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*all)[i]->valueForKey("n").intValue(), i);
  EXPECT_GE(CuriousNote::nestedFetches, 1);
}

TEST(ContextWithoutStoreTest, ObjectsLiveInMemoryAndStoreOperationsFail) {
  // Made from a model alone, without a store: objects and relationships work in memory only.
  auto context = ManagedObjectContext::create(std::shared_ptr<const ManagedObjectModel>(makeTestModel()));
  ASSERT_TRUE(context);
  auto book = context->insertNewObject<TestBook>("Book");
  auto n = context->insertNewObject<TestNote>("Note");
  book->addNote(n);
  EXPECT_EQ(book->notes().size(), 1u);
  DataError error;
  EXPECT_FALSE(context->executeFetchRequest(FetchRequest("Note"), &error));
  EXPECT_EQ(error.code, DataErrorCode::NoStore);
  EXPECT_FALSE(context->save(&error));
  EXPECT_EQ(error.code, DataErrorCode::NoStore);
  // An entity the model does not declare gives no object.
  EXPECT_FALSE(context->insertNewObject("Nope"));
}

TEST(StoreSwitchTest, EachNameIsItsOwnFileAndAStoreServesOneContext) {
  auto model = makeTestModel();
  auto first = PersistentStore::open(tempDir() / "Twynhome_1.sqlite", model);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->journalMode(), "wal");
  auto context = ManagedObjectContext::create(first);
  ASSERT_TRUE(context);
  DataError error;
  // The store already serves a context, so a second one is refused with StoreOpen.
  EXPECT_FALSE(ManagedObjectContext::create(first, &error));
  EXPECT_EQ(error.code, DataErrorCode::StoreOpen);

  auto n = context->insertNewObject<TestNote>("Note");
  n->setTitle("before the switch");
  // Switching: save the pending change, drop the context, open the other file.
  ASSERT_TRUE(context->save());
  context.reset();
  first.reset();
  // Releasing the context detaches its objects, but their values stay readable.
  EXPECT_EQ(n->managedObjectContext(), nullptr);
  EXPECT_EQ(n->title(), "before the switch");  // still readable as a plain value

  auto second = openContext(tempDir() / "Twynhome_1_2.sqlite", model);
  ASSERT_TRUE(second);
  // A different file name is a separate, empty store.
  EXPECT_EQ(second->countForFetchRequest(FetchRequest("Note")), 0u);
  second.reset();
  auto back = openContext(tempDir() / "Twynhome_1.sqlite", model);
  EXPECT_EQ(back->countForFetchRequest(FetchRequest("Note")), 1u);

  // Unsaved changes do not outlive their context.
  back->insertNewObject<TestNote>("Note");
  // Counts include the unsaved insert, which is gone after the context is released and the file
  // reopened.
  EXPECT_EQ(back->countForFetchRequest(FetchRequest("Note")), 2u);
  back.reset();
  back = openContext(tempDir() / "Twynhome_1.sqlite", model);
  EXPECT_EQ(back->countForFetchRequest(FetchRequest("Note")), 1u);
}

// A late answer may still write into an object after its store was closed and its model let go
// (the account's store switched): the object stays a plain value with its entity.
TEST(StoreSwitchTest, AnObjectOutlivesItsContextStoreAndModelAsAPlainValue) {
  std::shared_ptr<TestMessage> inserted;
  std::shared_ptr<TestMessage> fetched;
  {
    auto model = makeTestModel();
    auto context = openContext(tempDir() / "Twynhome_gone.sqlite", model);
    ASSERT_TRUE(context);
    auto m = context->insertNewObject<TestMessage>("Message");
    m->setContent("stored");
    m->setStateType(1);
    ASSERT_TRUE(context->save());
    context.reset();
    context = openContext(tempDir() / "Twynhome_gone.sqlite", model);
    auto rows = context->executeFetchRequest(FetchRequest("Message"));
    ASSERT_TRUE(rows && rows->size() == 1u);
    fetched = std::dynamic_pointer_cast<TestMessage>((*rows)[0]);
    inserted = context->insertNewObject<TestMessage>("Message");
    inserted->setContent("never saved");
  }
  // Both the never-saved object and the fetched one keep their entity and values, and still accept
  // new values, after the store and model are released.
  for (const auto& object : {inserted, fetched}) {
    ASSERT_TRUE(object);
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    ASSERT_NE(object->entity(), nullptr);
    EXPECT_EQ(object->entity()->name(), "Message");
    object->setStateType(3);
    EXPECT_EQ(object->stateType(), 3);
  }
  EXPECT_EQ(fetched->content(), "stored");
  EXPECT_EQ(inserted->content(), "never saved");
}

}  // namespace
}  // namespace platform::testing
