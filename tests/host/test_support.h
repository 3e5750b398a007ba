// Shared pieces of the host tests: a private drive C and registry per test process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/cmd_target.h"

namespace kd::test {

// The folder standing in for drive C (KD_DRIVE_C) of this test process.
const std::string& DriveC();
// Host path of the trace file.
std::string TracePath();
// Everything in the trace file (empty when there is none).
std::string ReadTrace();

// Collects what the trace file gains from its construction on.
class TraceWatch {
 public:
  TraceWatch();
  std::string Added() const;

 private:
  std::size_t start_;
};

// Makes text the registry of this process (a REGEDIT4 file named by KD_REGISTRY).
void UseRegistry(const std::string& regText);

// A device key of the printer with the four required values (and more lines if given).
std::string PrinterKey(const std::string& deviceName, const std::string& extraLines = "");

// Calls a method by name and expects it to be found and to take the arguments.
automation::Value Call(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args = {});
std::int32_t CallLong(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args = {});

}  // namespace kd::test
