/*
 * Builds the entity model the store tests run against, with options that change it between
 * versions. makeTestModel declares each relationship on both sides, naming its inverse, and binds
 * Book, Note, Message and Attachment to the typed classes above. openContext opens a
 * PersistentStore file with that model and then creates a context on it.
 */
#pragma once
// A small model for the store's tests: books with notes (one to many), messages with one
// attachment (one to one), with typed entity classes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/data/ManagedObject.h"
#include "platform/data/ManagedObjectContext.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/PersistentStore.h"

namespace platform::testing {

// Forward declarations: TestBook names TestNote, and TestMessage names TestAttachment, before
// either is defined.
class TestNote;
class TestAttachment;

class TestBook : public ManagedObject {
 public:
  // The attribute and relationship names given to these macros match those declared for each
  // entity in makeTestModel.
  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(int32_t, shelf, setShelf)
  TWYN_TO_MANY(TestNote, notes, addNote, removeNote)
};

class TestNote : public ManagedObject {
 public:
  TWYN_ATTRIBUTE(std::string, title, setTitle)
  TWYN_ATTRIBUTE(int32_t, rank, setRank)
  TWYN_ATTRIBUTE(double, score, setScore)
  TWYN_ATTRIBUTE(bool, flag, setFlag)
  TWYN_ATTRIBUTE(Date, when, setWhen)
  TWYN_ATTRIBUTE(Data, blob, setBlob)
  TWYN_ATTRIBUTE(int64_t, big, setBig)
  TWYN_TO_ONE(TestBook, book, setBook)
  // Transient fields of the object, never stored.
  float measuredWidth = 0;
  // Unlike "scratch", which the model declares transient, these two members are not in the model
  // at all.
  bool playing = false;
};

class TestMessage : public ManagedObject {
 public:
  TWYN_ATTRIBUTE(std::string, content, setContent)
  TWYN_ATTRIBUTE(Date, date, setDate)
  TWYN_ATTRIBUTE(int32_t, stateType, setStateType)
  TWYN_TO_ONE(TestAttachment, attachment, setAttachment)
};

class TestAttachment : public ManagedObject {
 public:
  TWYN_ATTRIBUTE(std::string, url, setUrl)
  TWYN_TO_ONE(TestMessage, message, setMessage)
};

// The defaults give the base model; tests change single fields to build another version of it.
struct TestModelOptions {
  // Used as the delete rule of Book.notes, so a test can choose what deleting a book does to its
  // notes.
  DeleteRule bookNotesRule = DeleteRule::Nullify;
  std::string version = "1";
  bool withCaption = false;  // a later version adds Note.caption (default "none") and an entity
  // Only the model's column type changes; TestNote::rank keeps its int32_t accessor.
  bool wideRank = false;     // Note.rank as a 64-bit number
};

inline std::shared_ptr<ManagedObjectModel> makeTestModel(const TestModelOptions& options = {}) {
  auto model = std::make_shared<ManagedObjectModel>(options.version);
  auto& book = model->addEntity("Book").setClass<TestBook>();
  book.addAttribute("name", AttributeType::String);
  book.addAttribute("shelf", AttributeType::Integer16);
  // Paired with Note.book at the addToOne call below, which names "notes" as its inverse.
  book.addToMany("notes", "Note", "book", options.bookNotesRule);
  auto& note = model->addEntity("Note").setClass<TestNote>();
  note.addAttribute("title", AttributeType::String);
  // Note.rank and Message.date are the model's only indexed attributes.
  note.addAttribute("rank", options.wideRank ? AttributeType::Integer64 : AttributeType::Integer32).setIndexed(true);
  note.addAttribute("score", AttributeType::Double);
  note.addAttribute("flag", AttributeType::Boolean);
  note.addAttribute("when", AttributeType::Date);
  note.addAttribute("blob", AttributeType::Binary);
  note.addAttribute("big", AttributeType::Integer64);
  note.addAttribute("scratch", AttributeType::String).setTransient(true);
  note.addToOne("book", "Book", "notes");
  if (options.withCaption) {
    // caption is declared required, with the default "none". Label gets an attribute but no class.
    note.addAttribute("caption", AttributeType::String).setOptional(false).setDefaultValue(Value("none"));
    model->addEntity("Label").addAttribute("text", AttributeType::String);
  }
  auto& message = model->addEntity("Message").setClass<TestMessage>();
  message.addAttribute("content", AttributeType::String);
  message.addAttribute("date", AttributeType::Date).setIndexed(true);
  message.addAttribute("stateType", AttributeType::Integer32);
  // Cascade: deleting a message also deletes its attachment. The inverse, Attachment.message, uses
  // the default rule.
  message.addToOne("attachment", "Attachment", "message", DeleteRule::Cascade);
  auto& attachment = model->addEntity("Attachment").setClass<TestAttachment>();
  attachment.addAttribute("url", AttributeType::String);
  attachment.addToOne("message", "Message", "attachment");
  DataError error;
  // A model that fails validation is reported as a non-fatal test failure and is still returned.
  EXPECT_TRUE(model->validate(&error)) << error.message;
  return model;
}

// Opens the store file and a context on it.
inline std::shared_ptr<ManagedObjectContext> openContext(const std::filesystem::path& path,
                                                         std::shared_ptr<const ManagedObjectModel> model,
                                                         DataError* error = nullptr) {
  // Empty store options. On failure, open's null result is passed on, with the error filled in by
  // open.
  auto store = PersistentStore::open(path, std::move(model), {}, error);
  if (!store) return nullptr;
  return ManagedObjectContext::create(store, error);
}

}  // namespace platform::testing
