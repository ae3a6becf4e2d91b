#pragma once
// AnaNSExpHandler: the uncaught-exception hook (std::set_terminate). It notes the exception's
// type, what() and call stack for the report and aborts; the abort reaches the signal handler,
// which writes one report for both. The hook it replaced is not called.

#include <exception>

class AnaNSExpHandler {
 public:
  static AnaNSExpHandler& sharedInstance();
  bool install();
  bool uninstall();
  static void onTerminate();
  // The hook current before install.
  static std::terminate_handler previousHandler();
};
