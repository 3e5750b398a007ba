// Every dispatched call of a service object in the support log: the method, its
// arguments (by-reference ones as they came back), its result and how long it took.
#pragma once

#include <cstdint>
#include <string>

#include "automation/cmd_target.h"
#include "base/relaxed_int.h"
#include "base/support_log.h"
#include "platform/platform.h"

namespace kd {

// "Name(arg, ...) = result": texts quoted, a call without a result (a property write)
// with the ResultCode it left.
std::string CallText(const automation::MethodInfo& info, const automation::Args& args, const automation::Value& result,
                     std::int32_t resultCode);

// OpenService, Claim, Release or Close: none of them is a printing call.
bool LifeCycleCall(const char* name);

// Runs invoke, one dispatched call of an object whose device name is device (read after
// the call, so that OpenService's line names the device it opened), and logs it. An
// OpenService first reads the support log's settings again; OpenService, Claim, Release
// and Close return once their line (and every line before it) is written.
template <class Invoke>
automation::Value LoggedCall(const std::string& device, const automation::MethodInfo& info, automation::Args& args,
                             const RelaxedInt& resultCode, Invoke&& invoke) {
  if (automation::NamesEqual(info.name, "OpenService")) support::Reload();
  if (!support::On(support::Level::Calls)) return invoke();
  const std::uint64_t start = platform::MonotonicMs();
  automation::Value result = invoke();
  const std::uint64_t took = platform::MonotonicMs() - start;
  support::Write(support::Level::Calls, device, "CALL",
                 CallText(info, args, result, resultCode) + " [" + std::to_string(took) + " ms]");
  // A process often ends right after such a call, and the system may end the writer
  // thread first: the calls of a device's life cycle are on file when they return.
  if (LifeCycleCall(info.name)) support::Flush();
  return result;
}

}  // namespace kd
