#pragma once
// A table of the commands a control channel takes (the app host's, the devserver's, the script
// runner's own): each command's name, its arguments and a one-line description. The table is the
// one list of a channel: it answers "help", prints the programs' --help, refuses unknown commands,
// unknown keys and values that do not parse (with the command's usage), and the README's command
// lists are compared with it.
//
// The arguments are written as a person types them in a script, with a type word for each value:
//   "text=TEXT | tag=N | class=TEXT [limit_ms=N]"
// TEXT is text (a number stands for its digits), N a whole number, NUMBER any number, BOOL true or
// false, OBJECT a JSON object, JSON any JSON value, and a list of words joined by "|"
// ("status=wifi|wwan|none") one of those words. The arguments also say which keys a command needs:
// a key outside brackets is needed, "a | b" needs one of its sides, parentheses group and brackets
// make what they hold optional. check() below reads only the keys and their values; the script
// runner's check and its prompt read the needed keys from the same text (sim/harness/CommandNeeds)
// and refuse a step that lacks one before it runs. A handler still checks what the arguments cannot
// say (a value's range, two keys that go together).

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct CommandSpec {
  std::string name;
  std::string arguments;
  std::string description;
  // Taken only where test commands are on (the host's --test-commands), and not listed.
  bool testOnly = false;
};

class CommandTable {
 public:
  CommandTable(std::string title, std::vector<CommandSpec> specs);

  const std::string& title() const { return title_; }
  const std::vector<CommandSpec>& specs() const { return specs_; }
  const CommandSpec* find(const std::string& name, bool testCommands = false) const;
  // "tap text=TEXT | tag=N | class=TEXT".
  static std::string usage(const CommandSpec& spec);
  // Every listed command, one a line: its usage, then its description (aligned).
  std::string help() const;

  // Why the command cannot run (a missing or unknown command, an unknown key, a value of the wrong
  // kind), with the command's usage; nullopt when it passes. "cmd" and the request number
  // (ControlChannel::kRequestKey) are the channel's.
  std::optional<std::string> check(const platform::Value& command, bool testCommands = false) const;

  // The keys of a spec's arguments and the type word of each, in order.
  static std::vector<std::pair<std::string, std::string>> keys(const CommandSpec& spec);

 private:
  std::string title_;
  std::vector<CommandSpec> specs_;
};
