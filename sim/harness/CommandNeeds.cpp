#include "sim/harness/CommandNeeds.h"

#include <vector>

namespace {

// A spec's arguments as a tree: a key, keys that all go together, one of several sides, or
// something optional.
struct CommandNeedsNode {
  enum class Kind { Key, All, OneOf, Optional } kind = Kind::All;
  std::string key;
  std::vector<CommandNeedsNode> items;
};

class CommandNeedsReader {
 public:
  explicit CommandNeedsReader(const std::string& text) : text_(text) {}

  // alternatives := sequence (" | " sequence)*
  CommandNeedsNode alternatives() {
    CommandNeedsNode node{CommandNeedsNode::Kind::OneOf, {}, {}};
    node.items.push_back(sequence());
    while (peek() == '|') {
      ++at_;
      node.items.push_back(sequence());
    }
    return node.items.size() == 1 ? std::move(node.items.front()) : node;
  }

 private:
  // sequence := ("(" alternatives ")" | "[" alternatives "]" | key=TYPE)*
  CommandNeedsNode sequence() {
    CommandNeedsNode node{CommandNeedsNode::Kind::All, {}, {}};
    for (char c = peek(); c != '\0' && c != '|' && c != ')' && c != ']'; c = peek()) {
      if (c == '(' || c == '[') {
        ++at_;
        CommandNeedsNode inner = alternatives();
        if (peek() == (c == '(' ? ')' : ']')) ++at_;
        if (c == '[') inner = CommandNeedsNode{CommandNeedsNode::Kind::Optional, {}, {std::move(inner)}};
        node.items.push_back(std::move(inner));
        continue;
      }
      // A word runs to a blank or a bracket; a "|" inside it ("status=wifi|wwan") is its type's.
      const size_t start = at_;
      while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '(' && text_[at_] != ')' && text_[at_] != '[' &&
             text_[at_] != ']')
        ++at_;
      const std::string word = text_.substr(start, at_ - start);
      const auto eq = word.find('=');
      if (eq != std::string::npos && eq > 0)
        node.items.push_back(CommandNeedsNode{CommandNeedsNode::Kind::Key, word.substr(0, eq), {}});
    }
    return node.items.size() == 1 ? std::move(node.items.front()) : node;
  }

  // The next character that is not a blank ('\0' at the end).
  char peek() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  const std::string& text_;
  size_t at_ = 0;
};

bool commandNeedsMet(const CommandNeedsNode& node, const platform::Value& command) {
  switch (node.kind) {
    case CommandNeedsNode::Kind::Key:
      return command.contains(node.key);
    case CommandNeedsNode::Kind::Optional:
      return true;
    case CommandNeedsNode::Kind::All:
      for (const auto& item : node.items)
        if (!commandNeedsMet(item, command)) return false;
      return true;
    case CommandNeedsNode::Kind::OneOf:
      for (const auto& item : node.items)
        if (commandNeedsMet(item, command)) return true;
      return false;
  }
  return false;
}

// Whether the command has any key of this part (an optional one included): the side of a choice
// the person began to write.
bool commandNeedsBegun(const CommandNeedsNode& node, const platform::Value& command) {
  if (node.kind == CommandNeedsNode::Kind::Key) return command.contains(node.key);
  for (const auto& item : node.items)
    if (commandNeedsBegun(item, command)) return true;
  return false;
}

// The keys any of which begins this part: a key itself, the first needed part of keys that go
// together, every side of a choice.
void commandNeedsLeads(const CommandNeedsNode& node, std::vector<std::string>* out) {
  switch (node.kind) {
    case CommandNeedsNode::Kind::Key:
      out->push_back(node.key);
      return;
    case CommandNeedsNode::Kind::Optional:
      return;
    case CommandNeedsNode::Kind::All:
      for (const auto& item : node.items) {
        if (item.kind == CommandNeedsNode::Kind::Optional) continue;
        commandNeedsLeads(item, out);
        return;
      }
      return;
    case CommandNeedsNode::Kind::OneOf:
      for (const auto& item : node.items) commandNeedsLeads(item, out);
      return;
  }
}

std::optional<std::string> commandNeedsLacking(const CommandNeedsNode& node, const platform::Value& command) {
  switch (node.kind) {
    case CommandNeedsNode::Kind::Key:
      if (command.contains(node.key)) return std::nullopt;
      return node.key;
    case CommandNeedsNode::Kind::Optional:
      return std::nullopt;
    case CommandNeedsNode::Kind::All:
      for (const auto& item : node.items)
        if (auto lacking = commandNeedsLacking(item, command)) return lacking;
      return std::nullopt;
    case CommandNeedsNode::Kind::OneOf: {
      if (commandNeedsMet(node, command)) return std::nullopt;
      // A side already begun is the one meant: what it still lacks.
      for (const auto& item : node.items)
        if (commandNeedsBegun(item, command)) return commandNeedsLacking(item, command);
      std::vector<std::string> leads;
      commandNeedsLeads(node, &leads);
      std::string out;
      for (size_t i = 0; i < leads.size(); ++i) out += (i == 0 ? "" : i + 1 == leads.size() ? " or " : ", ") + leads[i];
      return out;
    }
  }
  return std::nullopt;
}

// The first key of this part that the command gives.
std::optional<std::string> commandNeedsFirstGiven(const CommandNeedsNode& node, const platform::Value& command) {
  if (node.kind == CommandNeedsNode::Kind::Key)
    return command.contains(node.key) ? std::optional<std::string>(node.key) : std::nullopt;
  for (const auto& item : node.items)
    if (auto key = commandNeedsFirstGiven(item, command)) return key;
  return std::nullopt;
}

std::optional<std::string> commandNeedsClash(const CommandNeedsNode& node, const platform::Value& command) {
  if (node.kind == CommandNeedsNode::Kind::OneOf) {
    std::vector<std::string> given;
    const CommandNeedsNode* begun = nullptr;
    for (const auto& item : node.items) {
      if (auto key = commandNeedsFirstGiven(item, command)) {
        given.push_back(*key);
        begun = &item;
      }
    }
    if (given.size() >= 2) {
      std::vector<std::string> leads;
      commandNeedsLeads(node, &leads);
      std::string one;
      for (size_t i = 0; i < leads.size(); ++i) one += (i == 0 ? "" : i + 1 == leads.size() ? " or " : ", ") + leads[i];
      return given[0] + " and " + given[1] + " do not go together (give one of " + one + ")";
    }
    return begun ? commandNeedsClash(*begun, command) : std::nullopt;
  }
  for (const auto& item : node.items)
    if (auto clash = commandNeedsClash(item, command)) return clash;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> commandNeedsConflict(const CommandSpec& spec, const platform::Value& command) {
  return commandNeedsClash(CommandNeedsReader(spec.arguments).alternatives(), command);
}

std::optional<std::string> commandNeedsMissing(const CommandSpec& spec, const platform::Value& command) {
  const CommandNeedsNode needs = CommandNeedsReader(spec.arguments).alternatives();
  return commandNeedsLacking(needs, command);
}
