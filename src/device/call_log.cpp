/*
 * Words a finished dispatched call for the support log and picks out the life cycle calls.
 * LoggedCall runs the call before it asks for the text, and flushes the log when LifeCycleCall
 * says so.
 */
#include "device/call_log.h"

#include <variant>

namespace kd {

namespace {

std::string ValueText(const automation::Value& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return support::Quoted(*text);
  if (const auto* target = std::get_if<std::shared_ptr<EventTarget>>(&value)) return *target ? "<dispatch>" : "Nothing";
  return "Empty";
}

}  // namespace

bool LifeCycleCall(const char* name) {
  for (const char* call : {"OpenService", "Claim", "Release", "Close"}) {
    if (automation::NamesEqual(name, call)) return true;
  }
  return false;
}

std::string CallText(const automation::MethodInfo& info, const automation::Args& args, const automation::Value& result,
                     std::int32_t resultCode) {
  std::string text = info.name;
  text += '(';
  const auto& values = args.values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ", ";
    // An object parameter that holds no object reads "Nothing", whatever its value would give. The
    // shared index requires that args hold no more values than info.params has entries.
    const bool noObject = info.params[i] == automation::Type::Dispatch && !args.Dispatch(i);
    text += noObject ? "Nothing" : ValueText(values[i]);
  }
  text += ')';
  // A call without a result reads, for example, "SetPropertyNumber(5, 1) ResultCode 0".
  if (std::holds_alternative<std::monostate>(result)) {
    text += " ResultCode " + std::to_string(resultCode);
  } else {
    text += " = " + ValueText(result);
  }
  return text;
}

}  // namespace kd
