#pragma once
// Which keys a command needs, read from its arguments as its table writes them
// ("(text=TEXT | tag=N | class=TEXT) [index=N] seconds=NUMBER"): a key outside brackets is
// needed, "a | b" needs one of its sides, parentheses group and brackets make what they hold
// optional. The script check and the prompt refuse a step that lacks one before it runs, where
// the handler would fail it later with an explanation that does not name the key.

#include <optional>
#include <string>

#include "devserver/control/CommandTable.h"
#include "platform/foundation/Value.h"

// What `command` lacks of what its spec needs ("value", "text, tag or class"); nullopt when it
// has all it needs. Only the keys' presence counts: their values are the table's check.
std::optional<std::string> commandNeedsMissing(const CommandSpec& spec, const platform::Value& command);
// Keys of two sides of one "a | b" that the command gives together ("text and tag do not go together
// (give one of text, tag or class)"), which the handler would settle by taking one side silently;
// nullopt when every choice has one side at most.
std::optional<std::string> commandNeedsConflict(const CommandSpec& spec, const platform::Value& command);
