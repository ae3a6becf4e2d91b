#pragma once
// platform::Pasteboard: the phone's pasteboards, shared by every application of the device (in
// this system: the app and the stand-ins of other apps living in the same process). The general
// pasteboard always exists; named pasteboards are made on demand. A pasteboard holds a list of
// items, each a set of representations keyed by a type name ("content", "public.png").
//
// The store is process-wide and thread-safe; the host and tests read and write it like any app.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {

class Pasteboard {
 public:
  // One item: its representations by type name.
  using Item = std::map<std::string, Data>;

  static constexpr const char* kGeneralPasteboardName = "general";
  // The type under which text is copied and pasted (UTF-8).
  static constexpr const char* kPlainTextType = "public.utf8-plain-text";

  // The system-wide pasteboard (the one copy and paste use).
  static std::shared_ptr<Pasteboard> generalPasteboard();
  // The pasteboard of this name; a missing one is made when `create` is true, otherwise nullptr.
  // An empty name gives nullptr. The general pasteboard's name gives the general pasteboard.
  static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name, bool create);
  // Forgets a named pasteboard and its content (the general one is only emptied). Holders of the
  // old object keep a detached pasteboard.
  static void removePasteboardWithName(const std::string& name);
  // Empties the general pasteboard and forgets every named one.
  static void resetForTesting();

  const std::string& name() const { return name_; }
  // Whether the pasteboard outlives the application that made it; the general one always does.
  bool isPersistent() const;
  void setPersistent(bool persistent);
  // Grows by one with every change of the content.
  int64_t changeCount() const;

  // The representation of the type in the first item that has it.
  std::optional<Data> dataForPasteboardType(const std::string& type) const;
  // Replaces the whole content with one item holding the data under the type.
  void setDataForPasteboardType(Data data, const std::string& type);
  std::vector<Item> items() const;
  void setItems(std::vector<Item> items);
  size_t numberOfItems() const;
  // The types of the first item.
  std::vector<std::string> pasteboardTypes() const;
  bool containsPasteboardType(const std::string& type) const;

  // Text (copy and paste): the plain-text representation of the first item that has one, absent
  // when none has; setting replaces the whole content with one item holding the text.
  std::optional<std::string> string() const;
  void setString(const std::string& text);

  explicit Pasteboard(std::string name, bool persistent = false);

 private:
  const std::string name_;
  mutable std::mutex mutex_;
  bool persistent_;
  int64_t changeCount_ = 0;
  std::vector<Item> items_;
};

}  // namespace platform
