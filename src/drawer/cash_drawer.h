// The two creatable cash drawer classes: thin automation shells over the drawer device.
#pragma once

#include "automation/cmd_target.h"
#include "drawer/cash_drawer_device.h"

namespace kd {

inline constexpr Guid kDrawer1Clsid{0xD79BAB0E, 0x503B, 0x4F21, {0x9E, 0xD5, 0xBF, 0x45, 0xA3, 0x0B, 0x65, 0xF8}};
inline constexpr Guid kDrawer1DispatchIid{0xE7A1A905, 0xB502, 0x4D02, {0xA0, 0xB5, 0x02, 0xE3, 0x67, 0xC7, 0xBE, 0xE7}};
inline constexpr Guid kDrawer2Clsid{0xBDF037DA, 0x8DD6, 0x4516, {0x97, 0xA1, 0x59, 0x46, 0xE1, 0xC1, 0xA6, 0xA1}};
inline constexpr Guid kDrawer2DispatchIid{0x145C1F32, 0x941D, 0x469A, {0x9B, 0x87, 0x79, 0x72, 0x69, 0xD5, 0x39, 0xCD}};
inline constexpr const char kDrawer1ProgId[] = "KD-R310.CashDrawer.1";
inline constexpr const char kDrawer2ProgId[] = "KD-R310.CashDrawer.2";

// Common to both classes: the dispatch table, which sets the drawer number before each
// call it forwards to the device.
class CCashDrawerBase : public CCmdTarget, public CCashDrawerDevice {
 public:
  std::size_t MethodCount() const override;
  const automation::MethodInfo& MethodAt(std::size_t index) const override;
  automation::Value InvokeAt(std::size_t index, automation::Args& args) override;

  // Answered by the class itself: 0, the data and the text left as they came.
  std::int32_t DirectIO(std::int32_t command, std::int32_t& data, std::string& text);
  // Sets the device's drawer number to this class's.
  CCashDrawerDevice& Device();

 protected:
  explicit CCashDrawerBase(std::int8_t drawerNumber);
  ~CCashDrawerBase() override;

 private:
  std::int8_t number_;
};

class CCashDrawer1 final : public CCashDrawerBase {
 public:
  CCashDrawer1() : CCashDrawerBase(1) {}
  const Guid& DispatchIid() const override { return kDrawer1DispatchIid; }
};

class CCashDrawer2 final : public CCashDrawerBase {
 public:
  CCashDrawer2() : CCashDrawerBase(2) {}
  const Guid& DispatchIid() const override { return kDrawer2DispatchIid; }
};

}  // namespace kd
