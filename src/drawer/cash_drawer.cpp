/*
 * Answers automation calls on a cash drawer from one table whose row index serves for counting,
 * describing and invoking methods. InvokeAt logs the call, turns it away while the device is
 * closed unless its name is exempt, and otherwise runs the row's function, which reaches the
 * device through Device(). Both the refusal and the real call pass through the object's Status.
 */
#include "drawer/cash_drawer.h"

#include <array>

#include "automation/class_factory.h"
#include "device/call_log.h"
#include "device/common_methods.h"

namespace kd {

namespace {

using automation::Args;
using automation::Type;
using automation::Value;
using T = CCashDrawerBase;

CCashDrawerDevice& DeviceOf(T& drawer) { return drawer.Device(); }
using Common = CommonMethods<T, DeviceOf>;

constexpr Type L = Type::Long;

constexpr CallKind Output = CallKind::Output;

// A row's position is its index in MethodAt and InvokeAt, so moving a row changes which method an
// index means.
constexpr std::array<StatusMethod<T>, 18> kDispatchTable{{
    Common::kCOFreezeEvents,
    Common::kGetPropertyNumber,
    Common::kSetPropertyNumber,
    Common::kGetPropertyString,
    Common::kSetPropertyString,
    Common::kOpenService,
    Common::kCheckHealth,
    Common::kClaim,
    Common::kClose,
    Common::kDirectIO,
    Common::kRelease,
    {{{"OpenDrawer", L, {}}, [](T& d, Args&) -> Value { return d.Device().OpenDrawer(); }}, Output},
    {{{"WaitForDrawerClose", L, {L, L, L, L}},
      [](T& d, Args& a) -> Value { return d.Device().WaitForDrawerClose(a.Long(0), a.Long(1), a.Long(2), a.Long(3)); }},
     Output},
    Common::kResetStatistics,
    Common::kRetrieveStatistics,
    Common::kUpdateStatistics,
    Common::kCompareFirmwareVersion,
    Common::kUpdateFirmware,
}};

}  // namespace

// CCmdTarget is the first base, so it is already constructed when the device base takes a
// reference to it as owner.
CCashDrawerBase::CCashDrawerBase(std::int8_t drawerNumber)
    : CCashDrawerDevice(static_cast<CCmdTarget&>(*this), drawerNumber), number_(drawerNumber) {
  EnableAutomation();
  // Held for the object's whole life; the destructor gives it back.
  LockModule();
}

CCashDrawerBase::~CCashDrawerBase() { UnlockModule(); }

// Written only when it differs, so that calls on two threads (one waiting in
// WaitForDrawerClose, one reading State) only read it.
CCashDrawerDevice& CCashDrawerBase::Device() {
  if (DrawerNumber != number_) DrawerNumber = number_;
  return *this;
}

std::int32_t CCashDrawerBase::DirectIO(std::int32_t /*command*/, std::int32_t& /*data*/, std::string& /*text*/) {
  return opos::kSuccess;
}

std::size_t CCashDrawerBase::MethodCount() const { return kDispatchTable.size(); }
const automation::MethodInfo& CCashDrawerBase::MethodAt(std::size_t index) const {
  return kDispatchTable.at(index).method.info;
}
automation::Value CCashDrawerBase::InvokeAt(std::size_t index, automation::Args& args) {
  const StatusMethod<T>& row = kDispatchTable.at(index);
  return LoggedCall(DeviceName, row.method.info, args, Status.ResultCode, [&] {
    // For example, OpenDrawer with Opened at 0 yields kClosed without reaching the device, unless
    // RunsWhileClosed accepts its name.
    if (Opened != 1 && !RunsWhileClosed(row.method.info.name)) {
      return Status.Run(row.kind, [] { return Value(opos::kClosed); });
    }
    return Status.Run(row.kind, [&] { return row.method.call(*this, args); });
  });
}

}  // namespace kd
