#pragma once
// BrioDescription: what a reader of the object form is told to expect for a value, since the bytes
// alone do not say which record class or element kinds to build. Either a class (a number, string
// or byte-array class, or a record class) or a BrioPair (an array or dictionary description), or
// absent.

#include <memory>
#include <string>

class BrioClass;
class BrioPair;

class BrioDescription {
 public:
  BrioDescription() = default;
  BrioDescription(const BrioClass* cls) : class_(cls) {}
  BrioDescription(const BrioClass& cls) : class_(&cls) {}
  BrioDescription(std::shared_ptr<BrioPair> pair) : pair_(std::move(pair)) {}

  bool isAbsent() const { return !class_ && !pair_; }
  const BrioClass* classValue() const { return class_; }
  const std::shared_ptr<BrioPair>& pairValue() const { return pair_; }

  // The description's class name: the class's name, "BrioPair", or "(null)".
  std::string className() const;

 private:
  const BrioClass* class_ = nullptr;
  std::shared_ptr<BrioPair> pair_;
};
