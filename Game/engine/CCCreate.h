#pragma once
// The end of the engine's create functions: an object whose init worked is handed out
// autoreleased, one whose init failed is deleted and nullptr is returned.

namespace cocos2d {

template <typename T>
T* finishCreate(T* p, bool ok) {
  if (ok) {
    p->autorelease();
    return p;
  }
  delete p;
  return nullptr;
}

}  // namespace cocos2d
