#pragma once
// platform::ClassRegistry: classes made by name. The module that defines a class registers how to
// make it (screens by the navigator, loaders and protocols by the request service, archived
// objects by the keyed unarchiver); the caller names the base it wants and the arguments it
// passes, so one name can be registered under several signatures.
//
//   registry.registerClass<Screen>("home", [] { return std::make_shared<HomeScreen>(); });
//   auto screen = registry.create<Screen>("home");
//   registry.registerType<Loader, KynLoader>("KYNLoader");

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace platform {

class ClassRegistry {
 public:
  template <typename Base, typename... Args>
  using Factory = std::function<std::shared_ptr<Base>(Args...)>;

  static ClassRegistry& shared();

  // Registers how to make the class of this name as a Base from Args; replaces an earlier
  // registration of the same name and signature.
  template <typename Base, typename... Args>
  void registerClass(const std::string& name, std::type_identity_t<Factory<Base, Args...>> factory) {
    add(name, typeid(Factory<Base, Args...>), std::make_shared<Factory<Base, Args...>>(std::move(factory)));
  }

  // Registers T, made as T(args...), under the name as a Base.
  template <typename Base, typename T, typename... Args>
  void registerType(const std::string& name) {
    static_assert(std::is_base_of_v<Base, T> || std::is_same_v<Base, T>);
    registerClass<Base, Args...>(
        name, [](Args... args) -> std::shared_ptr<Base> { return std::make_shared<T>(std::forward<Args>(args)...); });
  }

  // A new object of the named class, or nullptr when no class of that name is registered with
  // this signature. The signature is given explicitly: create<Loader>("KYNLoader"),
  // create<Coding, KeyedUnarchiver&>(name, coder).
  template <typename Base, typename... Args>
  std::shared_ptr<Base> create(const std::string& name, std::type_identity_t<Args>... args) const {
    auto factory = find(name, typeid(Factory<Base, Args...>));
    if (!factory) return nullptr;
    auto& f = *static_cast<const Factory<Base, Args...>*>(factory.get());
    return f ? f(std::forward<Args>(args)...) : nullptr;
  }

  template <typename Base, typename... Args>
  bool contains(const std::string& name) const {
    return find(name, typeid(Factory<Base, Args...>)) != nullptr;
  }

  // Names registered with this signature, sorted.
  template <typename Base, typename... Args>
  std::vector<std::string> names() const {
    return namesFor(typeid(Factory<Base, Args...>));
  }

  template <typename Base, typename... Args>
  void unregisterClass(const std::string& name) {
    remove(name, typeid(Factory<Base, Args...>));
  }

 private:
  void add(const std::string& name, std::type_index signature, std::shared_ptr<const void> factory);
  std::shared_ptr<const void> find(const std::string& name, std::type_index signature) const;
  std::vector<std::string> namesFor(std::type_index signature) const;
  void remove(const std::string& name, std::type_index signature);

  mutable std::shared_mutex mutex_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> factories_;
};

}  // namespace platform
