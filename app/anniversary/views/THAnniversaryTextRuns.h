#pragma once
// Small helpers of the anniversary screens for rich-text runs: a run of text in a named font,
// size and colour, and a transparent text view holding runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "platform/graphics/Color.h"

namespace THAnniversaryTextRuns {

// Colours as red/green/blue out of 255, alpha 1.
inline platform::Color rgb(int r, int g, int b) { return platform::Color::rgba(r / 255.0, g / 255.0, b / 255.0, 1); }
inline platform::Color grey() { return platform::Color::rgba(0.5, 0.5, 0.5, 1); }

std::shared_ptr<SNSStringComponent> run(const std::string& text, const std::string& fontName, double size,
                                        platform::Color color);
// A new transparent text view of the frame holding the runs.
std::shared_ptr<SNSTextView> makeTextView(const platform::Rect& frame,
                                      const std::vector<std::shared_ptr<SNSTextViewComponent>>& runs);
// Length in characters as the phone counts them (UTF-16 units), and the first n of them (never
// splitting a composed character: one that would be cut is left out whole).
int64_t length(const std::string& text);
std::string prefix(const std::string& text, int64_t n);
// The text without its last n characters ("" when it has no more).
std::string dropLast(const std::string& text, int64_t n);

// The texts of a text view's runs, joined.
std::string textOf(const std::shared_ptr<SNSTextView>& view);

}  // namespace THAnniversaryTextRuns
