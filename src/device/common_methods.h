// The dispatch rows that every service object has, each written once: its name, its
// parameter and result types, what it does to the status, and the call. A class's table
// puts them at its own positions (its DispIDs), between the rows only it has.
#pragma once

#include <string_view>

#include "automation/cmd_target.h"
#include "device/device_status.h"

namespace kd {

// Device(object) gives what the calls go to (the object itself, or the device it
// contains); DirectIO is answered by the automation object itself.
template <class T, auto Device>
struct CommonMethods {
  using Args = automation::Args;
  using Type = automation::Type;
  using Value = automation::Value;

  static constexpr StatusMethod<T> kCOFreezeEvents{
      {{"COFreezeEvents", Type::Long, {Type::Bool}},
       [](T& o, Args& a) -> Value { return Device(o).COFreezeEvents(a.Long(0) != 0); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kGetPropertyNumber{
      {{"GetPropertyNumber", Type::Long, {Type::Long}},
       [](T& o, Args& a) -> Value { return Device(o).GetPropertyNumber(a.Long(0)); }},
      CallKind::Query};
  static constexpr StatusMethod<T> kSetPropertyNumber{
      {{"SetPropertyNumber", Type::Void, {Type::Long, Type::Long}},
       [](T& o, Args& a) -> Value { return Device(o).SetPropertyNumber(a.Long(0), a.Long(1)); }},
      CallKind::Write};
  static constexpr StatusMethod<T> kGetPropertyString{
      {{"GetPropertyString", Type::String, {Type::Long}},
       [](T& o, Args& a) -> Value { return Device(o).GetPropertyString(a.Long(0)); }},
      CallKind::Query};
  static constexpr StatusMethod<T> kSetPropertyString{
      {{"SetPropertyString", Type::Void, {Type::Long, Type::String}},
       [](T& o, Args& a) -> Value { return Device(o).SetPropertyString(a.Long(0), a.String(1)); }},
      CallKind::Write};
  static constexpr StatusMethod<T> kOpenService{
      {{"OpenService", Type::Long, {Type::String, Type::String, Type::Dispatch}},
       [](T& o, Args& a) -> Value { return Device(o).OpenService(a.String(0), a.String(1), a.Dispatch(2)); }},
      CallKind::Reset};
  static constexpr StatusMethod<T> kCheckHealth{
      {{"CheckHealth", Type::Long, {Type::Long}},
       [](T& o, Args& a) -> Value { return Device(o).CheckHealth(a.Long(0)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kClaim{
      {{"Claim", Type::Long, {Type::Long}}, [](T& o, Args& a) -> Value { return Device(o).Claim(a.Long(0)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kClose{
      {{"Close", Type::Long, {}}, [](T& o, Args&) -> Value { return Device(o).Close(); }}, CallKind::Reset};
  static constexpr StatusMethod<T> kDirectIO{
      {{"DirectIO", Type::Long, {Type::Long, Type::LongRef, Type::StringRef}},
       [](T& o, Args& a) -> Value { return o.DirectIO(a.Long(0), a.LongRef(1), a.StringRef(2)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kRelease{
      {{"Release", Type::Long, {}}, [](T& o, Args&) -> Value { return Device(o).Release(); }}, CallKind::Reset};
  // The statistics (release 1.8) and the firmware (1.9).
  static constexpr StatusMethod<T> kResetStatistics{
      {{"ResetStatistics", Type::Long, {Type::String}},
       [](T& o, Args& a) -> Value { return Device(o).ResetStatistics(a.String(0)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kRetrieveStatistics{
      {{"RetrieveStatistics", Type::Long, {Type::StringRef}},
       [](T& o, Args& a) -> Value { return Device(o).RetrieveStatistics(a.StringRef(0)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kUpdateStatistics{
      {{"UpdateStatistics", Type::Long, {Type::String}},
       [](T& o, Args& a) -> Value { return Device(o).UpdateStatistics(a.String(0)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kCompareFirmwareVersion{
      {{"CompareFirmwareVersion", Type::Long, {Type::String, Type::LongRef}},
       [](T& o, Args& a) -> Value { return Device(o).CompareFirmwareVersion(a.String(0), a.LongRef(1)); }},
      CallKind::Call};
  static constexpr StatusMethod<T> kUpdateFirmware{
      {{"UpdateFirmware", Type::Long, {Type::String}},
       [](T& o, Args& a) -> Value { return Device(o).UpdateFirmware(a.String(0)); }},
      CallKind::Call};
};

// Before OpenService an object answers 101 (closed) to every call, at the dispatch. These
// run all the same: OpenService itself, the property reads (a control object reads
// ResultCode and State of a closed object), COFreezeEvents, which a control object
// forwards in any state, and Close and Release, which answer 101 themselves, after their
// trace lines.
inline bool RunsWhileClosed(std::string_view name) {
  for (const char* open :
       {"OpenService", "GetPropertyNumber", "GetPropertyString", "COFreezeEvents", "Close", "Release"}) {
    if (automation::NamesEqual(name, open)) return true;
  }
  return false;
}

}  // namespace kd
