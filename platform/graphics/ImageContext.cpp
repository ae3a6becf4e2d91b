/*
 * Keeps a per-thread stack of shared context pointers whose top is the current context. begin and
 * push add to it; end and pop remove the top. Null contexts are never pushed, and popping an empty
 * stack does nothing.
 */
#include "platform/graphics/ImageContext.h"

#include <vector>

namespace platform {

namespace {
thread_local std::vector<std::shared_ptr<GraphicsContext>> tStack;
}  // namespace

std::shared_ptr<GraphicsContext> ImageContext::begin(Size size, bool opaque, double scale) {
  auto context = GraphicsContext::createImageContext(size, opaque, scale);
  if (context) tStack.push_back(context);
  return context;
}

std::shared_ptr<GraphicsContext> ImageContext::current() {
  return tStack.empty() ? nullptr : tStack.back();
}

std::shared_ptr<Image> ImageContext::imageFromCurrentContext() {
  auto context = current();
  return context ? context->makeImage() : nullptr;
}

void ImageContext::end() {
  pop();
}

void ImageContext::push(std::shared_ptr<GraphicsContext> context) {
  if (context) tStack.push_back(std::move(context));
}

void ImageContext::pop() {
  if (!tStack.empty()) tStack.pop_back();
}

}  // namespace platform
