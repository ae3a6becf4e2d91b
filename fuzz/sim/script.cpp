// Any script text, read line by line as the player reads a script file: each line gives a step, a
// refusal with its line, or nothing (blank and comment lines), and the check of the steps ends
// with a reason for each refused step. Neither may crash, and a step always names who runs it and
// holds a command object.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSetup.h"
#include "sim/harness/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzSilenceLogs();
  (void)ready;
  if (size > ScriptRunner::kMaxScriptBytes) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<ScriptStep> steps;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::string error;
    auto step = ScriptRunner::parse(text, line, &error);
    if (step && !error.empty()) __builtin_trap();
    if (!step) continue;
    if (step->who.empty() || !step->command.isDictionary()) __builtin_trap();
    step->number = static_cast<int>(steps.size()) + 1;
    steps.push_back(std::move(*step));
  }
  (void)ScriptRunner::check(steps);
  return 0;
}
