/*
 * Maps a C++ type to the text name an attribute set files its values under. The primary template
 * is only declared, so asking for the name of an unlisted type fails to compile. Scalars and
 * std::string have fixed names, vectors and maps build theirs from their element names, and any
 * type derived from BrioStructBase uses its own className().
 */
#pragma once
// tarn::BrioTypeName<T>::name(): the type name under which an attribute set stores a value of T
// ("int32", "string", "list<char>", "NAMESPACE.Name" for a structure).

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Brio/tarn/BrioStructBase.h"

namespace tarn {

template <typename T, typename = void>
struct BrioTypeName;

template <>
struct BrioTypeName<bool> {
  static std::string name() { return "bool"; }
};
template <>
struct BrioTypeName<char> {
  static std::string name() { return "char"; }
};
template <>
struct BrioTypeName<signed char> {
  // signed char shares "char" with plain char, so values of either type are filed under the same
  // stored type.
  static std::string name() { return "char"; }
};
template <>
struct BrioTypeName<short> {
  static std::string name() { return "short"; }
};
template <>
struct BrioTypeName<int> {
  static std::string name() { return "int32"; }
};
template <>
struct BrioTypeName<long> {
  static std::string name() { return "int64"; }
};
// long and long long both give "int64", whatever width long has on the platform.
template <>
struct BrioTypeName<long long> {
  static std::string name() { return "int64"; }
};
template <>
struct BrioTypeName<float> {
  static std::string name() { return "float"; }
};
template <>
struct BrioTypeName<double> {
  static std::string name() { return "double"; }
};
template <>
struct BrioTypeName<std::string> {
  static std::string name() { return "string"; }
};

template <typename T, typename Alloc>
struct BrioTypeName<std::vector<T, Alloc>> {
  static std::string name() { return "list<" + BrioTypeName<T>::name() + ">"; }
};

// Example: std::map<std::string, std::vector<char>> gives "map<string,list<char>>", with no space
// after the comma.
template <typename K, typename V, typename Compare, typename Alloc>
struct BrioTypeName<std::map<K, V, Compare, Alloc>> {
  static std::string name() { return "map<" + BrioTypeName<K>::name() + "," + BrioTypeName<V>::name() + ">"; }
};

template <typename T>
struct BrioTypeName<T, std::enable_if_t<std::is_base_of_v<BrioStructBase, T>>> {
  static std::string name() { return T::className(); }
};

}  // namespace tarn
