#pragma once
// A filter whose recipe is the script "filter.txt" in Documents, read anew on every render:
// lines of ImageLayer, ColorLayer, Curve and bright commands. A script error is reported through
// invalidMessage() and gives back the unfiltered input.

#include <optional>
#include <string>
#include <vector>

#include "app/photos/imaging/ImageFilter.h"

namespace photos {

// The largest script read; a longer file is not run.
inline constexpr size_t kMaxFilterScriptBytes = 64 * 1024;
// The most points of one curve list.
inline constexpr size_t kMaxCurvePoints = 256;

class ImageFilterCustomrized : public ImageFilter {
 public:
  ImagePtr createImageBase(const ImagePtr& image, bool forThumb) override;
  ImagePtr getExampleImage() override;
  std::string getFilterName() override { return "滤镜设计"; }

  // The blend mode value of a name (without regard to case); 16 (clear) and the message
  // "非法混合模式" for a name not in the table.
  int getBlendMode(const std::string& name);
  // Parses one curve "x,x,..:y,y,..": nullopt on success, else the error text.
  static std::optional<std::string> fillCurve(const std::string& text, std::vector<uint8_t>& x,
                                              std::vector<uint8_t>& y);

  const std::optional<std::string>& invalidMessage() const { return invalidMessage_; }
  void setInvalidMessage(std::optional<std::string> message) { invalidMessage_ = std::move(message); }

  // The script's lines after line-end folding, lines under 4 characters dropped.
  static std::vector<std::string> scriptLines(const std::string& text);
  // A line's words: trimmed, then split at every single white-space character.
  static std::vector<std::string> lineWords(const std::string& line);

 private:
  std::optional<std::string> invalidMessage_;
};

}  // namespace photos
