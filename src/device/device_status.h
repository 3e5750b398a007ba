// ResultCode, ResultCodeExtended and State of a service object, kept around the dispatch
// of each call: the control object reads them after every method and property write.
#pragma once

#include <cstdint>
#include <variant>

#include "automation/cmd_target.h"
#include "base/opos.h"
#include "base/relaxed_int.h"
#include "port/port_io.h"

namespace kd {

// How a row of a dispatch table affects the status.
enum class CallKind {
  Query,   // property reads: the status stays as it was
  Call,    // a method: ResultCode is its result
  Output,  // a method that sends to the printer: busy while it runs, error after a failed send
  Write,   // a property write: ResultCode is the write's own result; no result to the caller
  Reset,   // open, close, release, clear output: a success also ends an error state
};

class DeviceStatus {
 public:
  RelaxedInt ResultCode = opos::kSuccess;
  RelaxedInt ResultCodeExtended = opos::kSuccess;

  // During a call: the extended result that ResultCodeExtended reads when the call
  // answers 114.
  void SetExtended(std::int32_t extended) { extended_ = extended; }

  // The State property of an object that is open or not.
  std::int32_t State(bool opened) const {
    if (!opened) return opos::kStateClosed;
    if (busy_ != 0) return opos::kStateBusy;
    return error_ != 0 ? opos::kStateError : opos::kStateIdle;
  }

  // Runs one dispatched call and records its outcome. call returns the method's value;
  // for a Write row it returns the write's result code, which the caller does not see.
  template <class Call>
  automation::Value Run(CallKind kind, Call&& call) {
    if (kind == CallKind::Query) return call();
    extended_ = opos::kSuccess;
    if (kind != CallKind::Output) return Record(kind, call(), false);
    const SendWatch sends;
    busy_ = 1;
    automation::Value value = call();
    busy_ = 0;
    // A method that went on after a failed send has still not printed what it was asked.
    const bool failedSend = sends.Failed();
    if (failedSend && IsSuccess(value)) value = opos::kFailure;
    return Record(kind, std::move(value), failedSend);
  }

 private:
  static bool IsSuccess(const automation::Value& value) {
    return std::holds_alternative<std::int32_t>(value) && std::get<std::int32_t>(value) == opos::kSuccess;
  }
  static bool IsDeviceFailure(std::int32_t result) {
    return result == opos::kOffline || result == opos::kFailure || result == opos::kTimeout ||
           result == opos::kExtended;
  }

  automation::Value Record(CallKind kind, automation::Value value, bool failedSend) {
    if (!std::holds_alternative<std::int32_t>(value)) return value;
    const std::int32_t result = std::get<std::int32_t>(value);
    ResultCode = result;
    ResultCodeExtended = result == opos::kExtended ? static_cast<std::int32_t>(extended_) : opos::kSuccess;
    if (kind == CallKind::Output && (failedSend || IsDeviceFailure(result))) error_ = 1;
    if ((kind == CallKind::Output || kind == CallKind::Reset) && result == opos::kSuccess) error_ = 0;
    if (kind == CallKind::Write) return std::monostate{};
    return value;
  }

  RelaxedInt extended_ = 0;
  RelaxedInt busy_ = 0;
  RelaxedInt error_ = 0;
};

// A dispatch table row with its kind.
template <class T>
struct StatusMethod {
  automation::Method<T> method;
  CallKind kind;
};

}  // namespace kd
