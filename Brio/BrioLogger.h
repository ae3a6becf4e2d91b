#pragma once
// BrioLogger: where the runtime's few log lines go. By default they go to the platform log; the
// network service installs its shared logger here once it exists.

#include <memory>
#include <string>

class BrioLogger {
 public:
  virtual ~BrioLogger() = default;
  // level: 0 is the most severe. file and function are the site's; message is already formatted.
  virtual void log(int level, const char* file, const char* function, int line, const std::string& message) = 0;

  // The installed logger; nullptr restores the platform log.
  static void setShared(std::shared_ptr<BrioLogger> logger);
  static std::shared_ptr<BrioLogger> shared();
  // Writes one line through the installed logger, or the platform log when none is installed.
  static void write(int level, const char* file, const char* function, int line, const std::string& message);
  static void resetForTesting() { setShared(nullptr); }
};
