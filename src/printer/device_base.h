// Common base of the printer and drawer devices.
#pragma once

namespace kd {

class CDeviceBase {
 public:
  CDeviceBase() = default;
  CDeviceBase(const CDeviceBase&) = delete;
  CDeviceBase& operator=(const CDeviceBase&) = delete;
  virtual ~CDeviceBase() = default;
};

}  // namespace kd
