#include "drawer/cash_drawer.h"

#include <array>

#include "automation/class_factory.h"

namespace kd {

namespace {

using automation::Args;
using automation::Type;
using automation::Value;
using T = CCashDrawerBase;

constexpr Type L = Type::Long;
constexpr Type S = Type::String;

constexpr CallKind Query = CallKind::Query;
constexpr CallKind Call = CallKind::Call;
constexpr CallKind Output = CallKind::Output;
constexpr CallKind Write = CallKind::Write;
constexpr CallKind Reset = CallKind::Reset;

constexpr std::array<StatusMethod<T>, 13> kDispatchTable{{
    {{{"COFreezeEvents", L, {Type::Bool}},
      [](T& d, Args& a) -> Value { return d.Device().COFreezeEvents(a.Long(0) != 0); }},
     Call},
    {{{"GetPropertyNumber", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().GetPropertyNumber(a.Long(0)); }},
     Query},
    {{{"SetPropertyNumber", Type::Void, {L, L}},
      [](T& d, Args& a) -> Value { return d.Device().SetPropertyNumber(a.Long(0), a.Long(1)); }},
     Write},
    {{{"GetPropertyString", S, {L}}, [](T& d, Args& a) -> Value { return d.Device().GetPropertyString(a.Long(0)); }},
     Query},
    {{{"SetPropertyString", Type::Void, {L, S}},
      [](T& d, Args& a) -> Value { return d.Device().SetPropertyString(a.Long(0), a.String(1)); }},
     Write},
    {{{"OpenService", L, {S, S, Type::Dispatch}},
      [](T& d, Args& a) -> Value { return d.Device().OpenService(a.String(0), a.String(1), a.Dispatch(2)); }},
     Reset},
    {{{"CheckHealth", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().CheckHealth(a.Long(0)); }}, Call},
    {{{"Claim", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().Claim(a.Long(0)); }}, Call},
    {{{"Close", L, {}}, [](T& d, Args&) -> Value { return d.Device().Close(); }}, Reset},
    {{{"DirectIO", L, {L, Type::LongRef, Type::StringRef}},
      [](T& d, Args& a) -> Value { return d.DirectIO(a.Long(0), a.LongRef(1), a.StringRef(2)); }},
     Call},
    {{{"Release", L, {}}, [](T& d, Args&) -> Value { return d.Device().Release(); }}, Reset},
    {{{"OpenDrawer", L, {}}, [](T& d, Args&) -> Value { return d.Device().OpenDrawer(); }}, Output},
    {{{"WaitForDrawerClose", L, {L, L, L, L}},
      [](T& d, Args& a) -> Value { return d.Device().WaitForDrawerClose(a.Long(0), a.Long(1), a.Long(2), a.Long(3)); }},
     Output},
}};

}  // namespace

CCashDrawerBase::CCashDrawerBase(std::int8_t drawerNumber)
    : CCashDrawerDevice(static_cast<CCmdTarget&>(*this), drawerNumber), number_(drawerNumber) {
  EnableAutomation();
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
  return Status.Run(row.kind, [&] { return row.method.call(*this, args); });
}

}  // namespace kd
