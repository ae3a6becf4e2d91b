/*
 * Holds six contact strings under tags 0 to 5. readFrom empties every field before reading, so a
 * missing optional tag never leaves a stale value behind.
 */
#pragma once
// exceptionupload::ContactInfo: the contact facts of a crash record.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace exceptionupload {

struct ContactInfo : analyticstarn::BrioStructBase {
  std::string all;
  std::string tel;
  std::string xua;
  std::string email;
  std::string comment;
  std::string other;

  static std::string className() { return "exceptionupload.ContactInfo"; }
  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(all, 0);
    out.write(tel, 1);
    out.write(xua, 2);
    out.write(email, 3);
    out.write(comment, 4);
    out.write(other, 5);
  }
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    all.clear();
    tel.clear();
    xua.clear();
    email.clear();
    comment.clear();
    other.clear();
    // Tags 0 to 4 are required, so a record lacking any of them fails to read. Only other, tag 5,
    // may be absent.
    in.read(all, 0, true);
    in.read(tel, 1, true);
    in.read(xua, 2, true);
    in.read(email, 3, true);
    in.read(comment, 4, true);
    in.read(other, 5, false);
  }
};

}  // namespace exceptionupload
