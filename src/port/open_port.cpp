#include "port/open_port.h"

namespace kd {

platform::SysError OpenPort(SharedPortBlock& block, const std::string& portName, const std::string& lineSettings,
                            bool purge, std::unique_ptr<platform::SerialPort>& port) {
  std::unique_ptr<platform::SerialPort> opened;
  platform::SysError error = platform::SerialPort::Open(portName, opened);
  if (error != platform::kErrorSuccess) return error;
  if ((error = opened->SetTimeouts(kPortTimeouts)) != platform::kErrorSuccess) return error;
  if ((error = opened->SetQueues(kDriverQueueBytes, kDriverQueueBytes)) != platform::kErrorSuccess) return error;
  if ((error = opened->ApplyLineSettings(lineSettings)) != platform::kErrorSuccess) return error;
  if (purge && (error = opened->PurgeInput()) != platform::kErrorSuccess) return error;
  block.PortHandle.store(opened->NativeHandle());
  block.LineBaud.store(opened->BaudRate());
  port = std::move(opened);
  return platform::kErrorSuccess;
}

}  // namespace kd
