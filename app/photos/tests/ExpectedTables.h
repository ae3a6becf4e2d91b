/*
 * Gives the imaging tests their reference bytes. A text file of "name hex" lines is read once into
 * a map, and expectedHex looks names up in it. hexOf and sha256Hex put produced bytes into the
 * same hex form, so each check compares two strings.
 */
#pragma once
// The expected bytes written by tools/expected_tables.py (computed from the formulas alone).

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Digest.h"
#include "platform/testing/TestSupport.h"

namespace photos::testing {

inline const std::map<std::string, std::string>& expectedTables() {
  static const std::map<std::string, std::string> tables = [] {
    std::map<std::string, std::string> out;
    std::ifstream in(platform::testing::sourceDir() / "app/photos/tests/data/expected_tables.txt");
    std::string line;
    while (std::getline(in, line)) {
      auto space = line.find(' ');
      // Lines without a space are skipped, and a name given twice keeps its last value.
      if (space != std::string::npos) out[line.substr(0, space)] = line.substr(space + 1);
    }
    return out;
  }();
  return tables;
}

inline std::string expectedHex(const std::string& name) {
  auto it = expectedTables().find(name);
  // An unknown name gives a marker that no hex string equals, so the check fails and shows the
  // name.
  return it == expectedTables().end() ? "<missing " + name + ">" : it->second;
}

inline std::string hexOf(const uint8_t* bytes, size_t n) { return platform::hexString(platform::ByteView(bytes, n)); }

inline std::string sha256Hex(const uint8_t* bytes, size_t n) {
  return platform::hexString(platform::Digest::sha256(platform::ByteView(bytes, n)));
}

}  // namespace photos::testing
