#pragma once
// A font as the phone's screens name it: a face name and a size in points. Faces are resolved
// and measured by the text engine of this module.

#include <string>
#include <utility>

namespace platform {

struct Font {
  std::string name = "Helvetica";
  double pointSize = 17;

  static Font systemFont(double size) { return {"Helvetica", size}; }
  static Font boldSystemFont(double size) { return {"Helvetica-Bold", size}; }
  static Font named(std::string name, double size) { return {std::move(name), size}; }
  // Metrics in points from the text engine (FontEngine): height above the baseline, depth below
  // it (zero or negative), and the height of one line.
  double ascender() const;
  double descender() const;
  double lineHeight() const;
  bool operator==(const Font&) const = default;
};

}  // namespace platform
