// The automation base of the service objects: reference counting and a dispatch table
// of methods called by name.
//
// The table is portable: each entry names a method, its result type and its parameter
// types, and calls the object with arguments already converted to those types. The COM
// side (src/automation/win32/com_server.cpp) serves IUnknown and IDispatch from it; host
// tests call the same table by name.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "automation/event_target.h"

namespace kd {

// Layout of a COM GUID.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// Registry form of a GUID, braces included: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string GuidText(const Guid& guid);

namespace automation {

// String is a text in the system's code page (names, file names, DirectIO's text); Text is
// print text, the caller's characters as UTF-8, which the printer encodes for its tables.
enum class Type : std::uint8_t { Void, Bool, Long, String, Text, LongRef, StringRef, Dispatch };

// One argument or result: nothing, a 32-bit integer (also booleans), an 8-bit text or
// the caller's dispatch interface (for firing events at it).
using Value = std::variant<std::monostate, std::int32_t, std::string, std::shared_ptr<EventTarget>>;

// The arguments of one call, converted to the declared parameter types. By-reference
// parameters are changed in place and copied back to the caller afterwards.
class Args {
 public:
  explicit Args(std::vector<Value> values) : values_(std::move(values)) {}
  std::int32_t Long(std::size_t i) const { return std::get<std::int32_t>(values_.at(i)); }
  const std::string& String(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  std::int32_t& LongRef(std::size_t i) { return std::get<std::int32_t>(values_.at(i)); }
  std::string& StringRef(std::size_t i) { return std::get<std::string>(values_.at(i)); }
  // A dispatch argument; null when the caller passed Nothing.
  std::shared_ptr<EventTarget> Dispatch(std::size_t i) const {
    const auto* target = std::get_if<std::shared_ptr<EventTarget>>(&values_.at(i));
    return target ? *target : nullptr;
  }
  const std::vector<Value>& values() const { return values_; }

 private:
  std::vector<Value> values_;
};

inline constexpr std::size_t kMaxParams = 8;

struct MethodInfo {
  // optionalTrailing: how many of the last parameters a caller may leave out; they then
  // take DefaultFor their type.
  constexpr MethodInfo(const char* methodName, Type resultType, std::initializer_list<Type> paramTypes,
                       std::size_t optionalTrailing = 0)
      : name(methodName), result(resultType) {
    for (Type t : paramTypes) params[count++] = t;
    required = count - optionalTrailing;
  }
  // Whether a call with this many arguments reaches the method.
  constexpr bool Accepts(std::size_t argumentCount) const {
    return argumentCount >= required && argumentCount <= count;
  }
  const char* name;
  Type result;
  std::array<Type, kMaxParams> params{};
  std::size_t count = 0;
  std::size_t required = 0;
};

// One row of a class's dispatch table.
template <class T>
struct Method {
  MethodInfo info;
  Value (*call)(T& object, Args& args);
};

// The value a parameter of this type takes when the caller passes nothing usable
// (Nothing, Empty or Null for a string, any object for a dispatch parameter).
Value DefaultFor(Type type);

// Case-insensitive comparison of ASCII method names.
bool NamesEqual(std::string_view a, std::string_view b);

// Whether a value has a parameter's declared type (a dispatch parameter also takes nothing).
bool Fits(Type type, const Value& value);
// Whether a method's answer has its declared result type; a Void method's answer is not
// passed on, so any answer fits it.
bool ResultFits(Type type, const Value& value);

// The name of a type as trace lines give it.
const char* TypeName(Type type);

// Whether a call with this many arguments reaches the method; a trace line names the
// method and the counts when it does not.
bool CountAccepted(const MethodInfo& info, std::size_t argumentCount);

}  // namespace automation

namespace platform {
class AutomationPeer;
}

// Base of every creatable automation class. The object deletes itself when its last
// reference is released.
class CCmdTarget {
 public:
  CCmdTarget();
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget();

  std::uint32_t ExternalAddRef();
  std::uint32_t ExternalRelease();
  // Adds a reference unless the last one is already gone (the object is being
  // destroyed); for threads that reach the object through a pointer of their own.
  bool TryAddRef();

  // The dispatch table: DispIDs are positions counted from 1.
  virtual std::size_t MethodCount() const = 0;
  virtual const automation::MethodInfo& MethodAt(std::size_t index) const = 0;
  virtual automation::Value InvokeAt(std::size_t index, automation::Args& args) = 0;
  // The class's own dispatch interface identifier.
  virtual const Guid& DispatchIid() const = 0;

  // Position of a method by name, without regard to case.
  std::optional<std::size_t> FindMethod(std::string_view name) const;

  enum class CallStatus { Ok, UnknownName, BadParamCount, TypeMismatch };
  // Calls a method by name with arguments that must already have the declared types.
  // By-reference arguments come back changed in args. For tests and tools.
  CallStatus CallByName(std::string_view name, std::vector<automation::Value>& args, automation::Value& result);

  // Runs the method at index with arguments of the declared types and hands on its answer
  // when that has the declared result type. An answer of another type is not passed off
  // as an empty result: it gives TypeMismatch, with a trace line, and result is nothing.
  // Every caller of the table (COM's Invoke, CallByName) goes through here.
  CallStatus InvokeChecked(std::size_t index, automation::Args& args, automation::Value& result);

  // The COM interface serving this object (IDispatch on Windows; null elsewhere).
  platform::AutomationPeer* Peer() const { return peer_.get(); }

 protected:
  // Creates the COM side of the object; called by constructors of creatable classes.
  void EnableAutomation();

 private:
  std::atomic<std::uint32_t> references_{1};
  std::unique_ptr<platform::AutomationPeer> peer_;
};

// An owning reference to a reference-counted automation object.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over one reference that the caller already holds.
  static Ref Adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static Ref Share(T* object) {
    if (object) object->ExternalAddRef();
    return Adopt(object);
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->ExternalAddRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->ExternalRelease();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller, who releases it.
  T* Detach() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

// Makes a new object of a creatable class with one reference held by the result.
template <class T, class... A>
Ref<T> MakeRef(A&&... args) {
  return Ref<T>::Adopt(new T(std::forward<A>(args)...));
}

}  // namespace kd
