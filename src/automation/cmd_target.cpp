#include "automation/cmd_target.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "automation/automation_peer.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"

namespace kd {

std::string GuidText(const Guid& g) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

namespace automation {

Value DefaultFor(Type type) {
  switch (type) {
    case Type::Bool:
    case Type::Long:
    case Type::LongRef: return std::int32_t{0};
    case Type::String:
    case Type::Text:
    case Type::StringRef: return std::string{};
    case Type::Void:
    case Type::Dispatch: break;
  }
  // Void and Dispatch have no default of their own; Args::Dispatch reads this empty state as a
  // null target.
  return std::monostate{};
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from reaching tolower as negative numbers, for which its
    // behaviour is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool Fits(Type type, const Value& value) {
  switch (type) {
    case Type::Bool:
    case Type::Long:
    case Type::LongRef: return std::holds_alternative<std::int32_t>(value);
    case Type::String:
    case Type::Text:
    case Type::StringRef: return std::holds_alternative<std::string>(value);
    case Type::Dispatch:
      return std::holds_alternative<std::monostate>(value) ||
             std::holds_alternative<std::shared_ptr<EventTarget>>(value);
    case Type::Void: break;
  }
  return false;
}

bool ResultFits(Type type, const Value& value) {
  switch (type) {
    case Type::Void: return true;
    case Type::Dispatch: return std::holds_alternative<std::shared_ptr<EventTarget>>(value);
    default: return Fits(type, value);
  }
}

const char* TypeName(Type type) {
  switch (type) {
    case Type::Void: return "nothing";
    case Type::Bool: return "boolean";
    case Type::Long: return "number";
    case Type::String: return "string";
    case Type::Text: return "text";
    case Type::LongRef: return "number by reference";
    case Type::StringRef: return "string by reference";
    case Type::Dispatch: return "object";
  }
  return "?";
}

bool CountAccepted(const MethodInfo& info, std::size_t argumentCount) {
  if (info.Accepts(argumentCount)) return true;
  TraceLog(trace::kArgumentCount, info.name, static_cast<unsigned>(argumentCount), static_cast<unsigned>(info.required),
           static_cast<unsigned>(info.count));
  return false;
}

}  // namespace automation

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

std::uint32_t CCmdTarget::ExternalAddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t CCmdTarget::ExternalRelease() {
  const std::uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

bool CCmdTarget::TryAddRef() {
  std::uint32_t count = references_.load(std::memory_order_relaxed);
  while (count != 0) {
    // A failed exchange reloads count, so the loop tests for zero again; a plain increment could
    // revive an object whose deletion has begun.
    if (references_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void CCmdTarget::EnableAutomation() { peer_ = platform::MakeAutomationPeer(*this); }

namespace {

// The names the OPOS control objects look up first for three methods that the tables
// carry under their older names: each is the same method, at the same position.
constexpr std::pair<std::string_view, std::string_view> kMethodAliases[] = {
    {"ClaimDevice", "Claim"},
    {"ReleaseDevice", "Release"},
    {"CloseService", "Close"},
};

}  // namespace

std::optional<std::size_t> CCmdTarget::FindMethod(std::string_view name) const {
  for (std::size_t i = 0; i < MethodCount(); ++i) {
    if (automation::NamesEqual(MethodAt(i).name, name)) return i;
  }
  for (const auto& [alias, method] : kMethodAliases) {
    if (automation::NamesEqual(alias, name)) return FindMethod(method);
  }
  return std::nullopt;
}

CCmdTarget::CallStatus CCmdTarget::CallByName(std::string_view name, std::vector<automation::Value>& args,
                                              automation::Value& result) {
  const auto index = FindMethod(name);
  if (!index) return CallStatus::UnknownName;
  const automation::MethodInfo& info = MethodAt(*index);
  if (!automation::CountAccepted(info, args.size())) return CallStatus::BadParamCount;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!automation::Fits(info.params[i], args[i])) {
      TraceLog(trace::kArgumentType, info.name, static_cast<unsigned>(i + 1), automation::TypeName(info.params[i]));
      return CallStatus::TypeMismatch;
    }
  }
  std::vector<automation::Value> complete = args;
  for (std::size_t i = args.size(); i < info.count; ++i) complete.push_back(automation::DefaultFor(info.params[i]));
  automation::Args converted(std::move(complete));
  const CallStatus status = InvokeChecked(*index, converted, result);
  const std::size_t given = args.size();
  args.assign(converted.values().begin(), converted.values().begin() + static_cast<std::ptrdiff_t>(given));
  return status;
}

CCmdTarget::CallStatus CCmdTarget::InvokeChecked(std::size_t index, automation::Args& args, automation::Value& result) {
  const automation::MethodInfo& info = MethodAt(index);
  automation::Value answer = InvokeAt(index, args);
  if (!automation::ResultFits(info.result, answer)) {
    TraceLog(trace::kResultType, info.name, automation::TypeName(info.result));
    result = std::monostate{};
    return CallStatus::TypeMismatch;
  }
  result = std::move(answer);
  return CallStatus::Ok;
}

}  // namespace kd
