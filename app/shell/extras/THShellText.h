#pragma once
// Cutting server and push texts for display: the first characters of a text, cut between
// composed character sequences (a surrogate pair or an emoji sequence is never split).

#include <cstddef>
#include <string>
#include <string_view>

struct THShellTextPrefix {
  std::string text;
  bool cut = false;  // the text had more characters
};

THShellTextPrefix THShellTextPrefixOfCharacters(std::string_view text, size_t characters);
