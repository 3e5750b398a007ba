#include "port/open_port.h"

#include "base/support_log.h"

namespace kd {

namespace {

platform::SysError OpenAndSetUp(const std::string& portName, const std::string& lineSettings, bool purge,
                                std::unique_ptr<platform::SerialPort>& port, const char*& step) {
  std::unique_ptr<platform::SerialPort> opened;
  step = "open";
  platform::SysError error = platform::SerialPort::Open(portName, opened);
  if (error != platform::kErrorSuccess) return error;
  step = "set time-outs";
  if ((error = opened->SetTimeouts(kPortTimeouts)) != platform::kErrorSuccess) return error;
  step = "set queues";
  if ((error = opened->SetQueues(kDriverQueueBytes, kDriverQueueBytes)) != platform::kErrorSuccess) return error;
  step = "apply line settings";
  if ((error = opened->ApplyLineSettings(lineSettings)) != platform::kErrorSuccess) return error;
  step = "purge input";
  if (purge && (error = opened->PurgeInput()) != platform::kErrorSuccess) return error;
  port = std::move(opened);
  return platform::kErrorSuccess;
}

}  // namespace

platform::SysError OpenPort(SharedPortBlock& block, const std::string& portName, const std::string& lineSettings,
                            bool purge, std::unique_ptr<platform::SerialPort>& port) {
  std::unique_ptr<platform::SerialPort> opened;
  const char* step = "";
  const platform::SysError error = OpenAndSetUp(portName, lineSettings, purge, opened, step);
  if (error != platform::kErrorSuccess) {
    support::Write(
        support::Level::Errors, portName, "ERROR",
        "port " + portName + " (" + lineSettings + "): " + step + " failed, Windows error " + std::to_string(error));
    return error;
  }
  block.PortHandle.store(opened->NativeHandle());
  block.LineBaud.store(opened->BaudRate());
  port = std::move(opened);
  support::Write(support::Level::Calls, portName, "PORT", "port " + portName + " opened, " + lineSettings);
  return platform::kErrorSuccess;
}

}  // namespace kd
