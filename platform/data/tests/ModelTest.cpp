/*
 * Checks ManagedObjectModel::validate in two ways. A table of small models, each breaking one
 * rule, must be rejected with InvalidModel. A valid two-entity model must have its relationships,
 * inverses, entity indices and name lookup resolved after validation.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/ManagedObjectModel.h"

namespace platform {
namespace {

TEST(ModelTest, ValidationRefusesModelsTheStoreCannotHold) {
  struct Case {
    const char* what;
    std::function<void(ManagedObjectModel&)> build;
  };
  // Each case adds exactly one flaw: names unsafe or ambiguous as table or column names,
  // relationships that cannot be resolved or paired, and a default value whose type does not match
  // its attribute.
  const std::vector<Case> cases = {
      {"entity name with SQL", [](auto& m) { m.addEntity("Note\"; DROP TABLE x; --"); }},
      {"entity name starting with _", [](auto& m) { m.addEntity("_Note"); }},
      {"reserved entity name", [](auto& m) { m.addEntity("sqlite_stat1"); }},
      {"entities differing by case",
       [](auto& m) {
         m.addEntity("Note");
         m.addEntity("note");
       }},
      {"attribute name with a space", [](auto& m) { m.addEntity("Note").addAttribute("a b", AttributeType::String); }},
      {"properties differing by case",
       [](auto& m) {
         auto& e = m.addEntity("Note");
         e.addAttribute("title", AttributeType::String);
         e.addAttribute("Title", AttributeType::String);
       }},
      {"unknown destination", [](auto& m) { m.addEntity("Note").addToOne("book", "Book"); }},
      {"to-many without inverse",
       [](auto& m) {
         // An empty inverse name gives the to-many no inverse, which validation must refuse.
         m.addEntity("Book").addToMany("notes", "Note", "");
         m.addEntity("Note");
       }},
      {"inverse that points elsewhere",
       [](auto& m) {
         m.addEntity("Book").addToMany("notes", "Note", "book");
         auto& n = m.addEntity("Note");
         n.addToOne("book", "Book", "other");
       }},
      {"many to many",
       [](auto& m) {
         // Both sides are to-many and each is the other's inverse; this pairing must be refused.
         m.addEntity("Book").addToMany("tags", "Tag", "books");
         m.addEntity("Tag").addToMany("books", "Book", "tags");
       }},
      {"default of the wrong type",
       [](auto& m) { m.addEntity("Note").addAttribute("rank", AttributeType::Integer32).setDefaultValue(Value("x")); }},
  };
  // A fresh model for each case, so entities left over from one case cannot hide another case's
  // flaw.
  for (const auto& c : cases) {
    ManagedObjectModel model;
    c.build(model);
    DataError error;
    EXPECT_FALSE(model.validate(&error)) << c.what;
    EXPECT_EQ(error.code, DataErrorCode::InvalidModel) << c.what;
  }
}

TEST(ModelTest, ValidationResolvesRelationships) {
  ManagedObjectModel model("7");
  auto& book = model.addEntity("Book");
  book.addToMany("notes", "Note", "book", DeleteRule::Cascade);
  auto& note = model.addEntity("Note");
  note.addAttribute("index", AttributeType::Integer32);  // an SQL keyword is a fine attribute name
  note.addToOne("book", "Book", "notes");
  DataError error;
  ASSERT_TRUE(model.validate(&error)) << error.message;
  // After validate, Book's first relationship points at the Note entity object itself, and its
  // inverse points at Note's first relationship, so links are resolved to pointers.
  EXPECT_EQ(book.relationship(0).destinationEntity(), &note);
  EXPECT_EQ(book.relationship(0).inverseRelationship(), &note.relationship(0));
  // Note was added second, so its index is 1.
  EXPECT_EQ(note.index(), 1u);
  EXPECT_EQ(model.entityNamed("Note"), &note);
  EXPECT_EQ(model.versionIdentifier(), "7");
}

}  // namespace
}  // namespace platform
