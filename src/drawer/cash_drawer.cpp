#include "drawer/cash_drawer.h"

#include <array>

#include "module/class_factory.h"

namespace kd {

namespace {

using automation::Args;
using automation::Method;
using automation::Type;
using automation::Value;
using T = CCashDrawerBase;

constexpr Type L = Type::Long;
constexpr Type S = Type::String;

Value Done() { return std::monostate{}; }

constexpr std::array<Method<T>, 13> kDispatchTable{{
    {{"COFreezeEvents", L, {Type::Bool}}, [](T& d, Args& a) -> Value { return d.Device().COFreezeEvents(a.Long(0) != 0); }},
    {{"GetPropertyNumber", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().GetPropertyNumber(a.Long(0)); }},
    {{"SetPropertyNumber", Type::Void, {L, L}},
     [](T& d, Args& a) -> Value { d.Device().SetPropertyNumber(a.Long(0), a.Long(1)); return Done(); }},
    {{"GetPropertyString", S, {L}}, [](T& d, Args& a) -> Value { return d.Device().GetPropertyString(a.Long(0)); }},
    {{"SetPropertyString", Type::Void, {L, S}},
     [](T& d, Args& a) -> Value { d.Device().SetPropertyString(a.Long(0), a.String(1)); return Done(); }},
    {{"OpenService", L, {S, S, Type::Dispatch}},
     [](T& d, Args& a) -> Value { return d.Device().OpenService(a.String(0), a.String(1)); }},
    {{"CheckHealth", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().CheckHealth(a.Long(0)); }},
    {{"Claim", L, {L}}, [](T& d, Args& a) -> Value { return d.Device().Claim(a.Long(0)); }},
    {{"Close", L, {}}, [](T& d, Args&) -> Value { return d.Device().Close(); }},
    {{"DirectIO", L, {L, Type::LongRef, Type::StringRef}},
     [](T& d, Args& a) -> Value { return d.DirectIO(a.Long(0), a.LongRef(1), a.StringRef(2)); }},
    {{"Release", L, {}}, [](T& d, Args&) -> Value { d.Device().Release(); return std::int32_t{0}; }},
    {{"OpenDrawer", L, {}}, [](T& d, Args&) -> Value { return d.Device().OpenDrawer(); }},
    {{"WaitForDrawerClose", L, {L, L, L, L}},
     [](T& d, Args& a) -> Value { return d.Device().WaitForDrawerClose(a.Long(0), a.Long(1), a.Long(2), a.Long(3)); }},
}};

}  // namespace

CCashDrawerBase::CCashDrawerBase(std::int8_t drawerNumber)
    : CCashDrawerDevice(static_cast<CCmdTarget&>(*this), drawerNumber), number_(drawerNumber) {
  EnableAutomation();
  LockModule();
}

CCashDrawerBase::~CCashDrawerBase() { UnlockModule(); }

CCashDrawerDevice& CCashDrawerBase::Device() {
  DrawerNumber = number_;
  return *this;
}

std::int32_t CCashDrawerBase::DirectIO(std::int32_t /*command*/, std::int32_t& /*data*/, std::string& /*text*/) {
  return opos::kSuccess;
}

std::size_t CCashDrawerBase::MethodCount() const { return kDispatchTable.size(); }
const automation::MethodInfo& CCashDrawerBase::MethodAt(std::size_t index) const { return kDispatchTable.at(index).info; }
automation::Value CCashDrawerBase::InvokeAt(std::size_t index, automation::Args& args) {
  return kDispatchTable.at(index).call(*this, args);
}

}  // namespace kd
