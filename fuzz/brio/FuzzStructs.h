/*
 * Two Brio structures for the fuzz targets. FuzzLeaf covers each scalar kind plus a string and a
 * byte vector at tags 0 to 8. FuzzNode nests a leaf, a leaf list, two maps, a vector of vectors
 * and its own children at tags 0 to 6. readFrom and writeTo use the same tag for each field, so a
 * written node can be read back field by field. Only FuzzNode's id is read with the flag set to
 * true.
 */
#pragma once
// Template-form structures that exercise every read overload, for the fuzz targets.

#include <map>
#include <string>
#include <vector>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"

struct FuzzLeaf : tarn::BrioStructBase {
  char c = 0;
  short s = 0;
  int i = 0;
  long long l = 0;
  float f = 0;
  double d = 0;
  unsigned int u = 0;
  std::string text;
  std::vector<char> bytes;
  static std::string className() { return "Fuzz.Leaf"; }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    in.read(c, 0, false);
    in.read(s, 1, false);
    in.read(i, 2, false);
    in.read(l, 3, false);
    in.read(f, 4, false);
    in.read(d, 5, false);
    in.read(u, 6, false);
    in.read(text, 7, false);
    in.read(bytes, 8, false);
  }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(c, 0);
    out.write(s, 1);
    out.write(i, 2);
    out.write(l, 3);
    out.write(f, 4);
    out.write(d, 5);
    out.write(u, 6);
    out.write(text, 7);
    out.write(bytes, 8);
  }
};

struct FuzzNode : tarn::BrioStructBase {
  int id = 0;
  FuzzLeaf leaf;
  std::vector<FuzzLeaf> leaves;
  std::map<std::string, std::vector<char>> blobs;
  std::map<int, std::string> names;
  std::vector<std::vector<int>> grid;
  std::vector<FuzzNode> children;  // recursive: nesting comes from the input
  static std::string className() { return "Fuzz.Node"; }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    in.read(id, 0, true);
    in.read(leaf, 1, false);
    in.read(leaves, 2, false);
    in.read(blobs, 3, false);
    in.read(names, 4, false);
    in.read(grid, 5, false);
    in.read(children, 6, false);
  }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(id, 0);
    out.write(leaf, 1);
    out.write(leaves, 2);
    out.write(blobs, 3);
    out.write(names, 4);
    out.write(grid, 5);
    out.write(children, 6);
  }
};
