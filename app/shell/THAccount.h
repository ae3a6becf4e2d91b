#pragma once
// THAccount: what the shell asks of the logged-in account: whether an account is logged in and
// its uin. The login service answers once it is installed (setSource); until then nobody is
// logged in. Main thread only.

#include <functional>
#include <optional>
#include <string>

class THAccount {
 public:
  struct Source {
    std::function<bool()> isLogin;
    std::function<std::optional<std::string>()> uin;
  };

  static void setSource(Source source);
  static bool isLogin();
  // The logged-in account's uin as decimal text; absent when nobody is logged in.
  static std::optional<std::string> uin();
  static void resetForTesting();
};
