// Win32 side of the automation layer: IDispatch served from a dispatch table and the
// class factories as IClassFactory.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "automation/automation_peer.h"
#include "automation/class_factory.h"
#include "automation/cmd_target.h"
#include "automation/win32/bstr_text.h"
#include "automation/win32/com_server.h"
#include "automation/win32/dispatch_target.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"

namespace kd::platform {

namespace {

using automation::Type;
using automation::Value;

// The last eight bytes are a plain byte array in both forms, so they are copied as they stand;
// only the first three fields are numbers.
GUID ToGuid(const Guid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::memcpy(out.Data4, g.data4.data(), 8);
  return out;
}

Guid FromGuid(REFGUID g) {
  Guid out{g.Data1, g.Data2, g.Data3, {}};
  std::memcpy(out.data4.data(), g.Data4, 8);
  return out;
}

// ---------------------------------------------------------------- argument conversion
// Script engines pass variables as VT_BYREF|VT_VARIANT; follow to the caller's variant.
// Null when a reference on the way is null or the chain does not end (a variant that
// refers to itself, or a ring): such an argument is refused, never followed for ever.
constexpr int kMaxReferenceHops = 16;

VARIANT* Target(VARIANT* v) {
  for (int hop = 0; hop <= kMaxReferenceHops; ++hop) {
    if (!v) return nullptr;
    const VARTYPE type = V_VT(v);
    if ((type & VT_BYREF) && !V_BYREF(v)) return nullptr;
    if (type != (VT_BYREF | VT_VARIANT)) return v;
    v = V_VARIANTREF(v);
  }
  return nullptr;
}

// What the converters read as no value. VT_ERROR is included because COM clients pass an omitted
// optional argument that way; an object variable set to Nothing arrives as a null VT_DISPATCH.
bool IsNothing(const VARIANT* v) {
  const VARTYPE t = V_VT(v);
  return t == VT_EMPTY || t == VT_NULL || t == VT_ERROR || (t == VT_DISPATCH && !V_DISPATCH(v)) ||
         (t == VT_UNKNOWN && !V_UNKNOWN(v));
}

// VariantChangeType does the parsing, so the text "12" passes as 12. Booleans are normalised
// because VARIANT_TRUE is -1: True yields 1 when asked for as VT_BOOL but -1 as VT_I4. The
// converted variant holds a plain number either way and needs no VariantClear.
HRESULT ToLong(VARIANT* v, VARTYPE as, std::int32_t& out) {
  VARIANT converted;
  ::VariantInit(&converted);
  if (FAILED(::VariantChangeType(&converted, v, 0, as))) return DISP_E_TYPEMISMATCH;
  out = as == VT_BOOL ? (V_BOOL(&converted) != VARIANT_FALSE ? 1 : 0) : V_I4(&converted);
  return S_OK;
}

// A null BSTR is COM's empty string, by value or by reference.
HRESULT ToText(VARIANT* v, TextCode code, std::string& out) {
  if (V_VT(v) == (VT_BYREF | VT_BSTR)) {
    out = Narrow(*V_BSTRREF(v), code);
    return S_OK;
  }
  // Null counts as empty text here; VariantChangeType would refuse it.
  if (IsNothing(v)) {
    out.clear();
    return S_OK;
  }
  VARIANT converted;
  ::VariantInit(&converted);
  if (FAILED(::VariantChangeType(&converted, v, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
  out = Narrow(V_BSTR(&converted), code);
  ::VariantClear(&converted);
  return S_OK;
}

// The caller's object for events: Nothing gives none; an IUnknown is asked for IDispatch,
// and one that has none is refused (the events would have nowhere to go).
HRESULT ToDispatch(VARIANT* v, Value& out) {
  out = std::monostate{};
  if (IsNothing(v)) return S_OK;
  IUnknown* object = nullptr;
  if (V_VT(v) == VT_DISPATCH) object = V_DISPATCH(v);
  else if (V_VT(v) == VT_UNKNOWN) object = V_UNKNOWN(v);
  else if (V_VT(v) == (VT_BYREF | VT_DISPATCH)) object = *V_DISPATCHREF(v);
  else if (V_VT(v) == (VT_BYREF | VT_UNKNOWN)) object = *V_UNKNOWNREF(v);
  else return DISP_E_TYPEMISMATCH;
  if (!object) return S_OK;
  IDispatch* dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
    return E_NOINTERFACE;
  }
  out = WrapDispatch(dispatch);
  dispatch->Release();
  return S_OK;
}

HRESULT ConvertTarget(Type type, VARIANT* v, Value& out) {
  switch (type) {
    case Type::Bool:
    case Type::Long:
    case Type::LongRef: {
      std::int32_t n = 0;
      const HRESULT hr = ToLong(v, type == Type::Bool ? VT_BOOL : VT_I4, n);
      out = n;
      return hr;
    }
    case Type::String:
    case Type::Text:
    case Type::StringRef: {
      std::string s;
      const HRESULT hr = ToText(v, type == Type::Text ? TextCode::Utf8 : TextCode::Ansi, s);
      out = std::move(s);
      return hr;
    }
    case Type::Dispatch: return ToDispatch(v, out);
    case Type::Void: break;
  }
  return DISP_E_TYPEMISMATCH;
}

// One argument to its declared type. A refused argument answers E_POINTER (a null or
// endless reference) or DISP_E_TYPEMISMATCH (a value of another type, an object without
// IDispatch), with a trace line naming the method and the argument (counted from 1).
HRESULT Convert(const automation::MethodInfo& info, std::size_t index, VARIANT* arg, Value& out) {
  const Type type = info.params[index];
  const unsigned position = static_cast<unsigned>(index + 1);
  VARIANT* v = Target(arg);
  if (!v) {
    TraceLog(trace::kArgumentPointer, info.name, position);
    return E_POINTER;
  }
  const HRESULT hr = ConvertTarget(type, v, out);
  if (hr == E_NOINTERFACE) {
    TraceLog(trace::kNoDispatch, info.name, position);
    return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) TraceLog(trace::kArgumentType, info.name, position, automation::TypeName(type));
  return hr;
}

// Copies a by-reference argument back into the caller's storage. Arguments passed by
// value (JScript passes everything so) have nowhere to go back to. Only arguments that
// Convert took come here, so their references lead somewhere.
void WriteBack(Type type, VARIANT* arg, const Value& value) {
  VARIANT* target = Target(arg);
  if (!target) return;
  if (type == Type::LongRef) {
    const std::int32_t n = std::get<std::int32_t>(value);
    if (V_VT(target) == (VT_BYREF | VT_I4)) {
      *V_I4REF(target) = n;
    } else if (target != arg) {
      ::VariantClear(target);
      V_VT(target) = VT_I4;
      V_I4(target) = n;
    }
  } else if (type == Type::StringRef) {
    BSTR fresh = Wide(std::get<std::string>(value), TextCode::Ansi);
    if (!fresh) return;
    if (V_VT(target) == (VT_BYREF | VT_BSTR)) {
      ::SysFreeString(*V_BSTRREF(target));
      *V_BSTRREF(target) = fresh;
    } else if (target != arg) {
      ::VariantClear(target);
      V_VT(target) = VT_BSTR;
      V_BSTR(target) = fresh;
    } else {
      ::SysFreeString(fresh);
    }
  }
}

// The method's answer (already of its declared type) as the caller's result variant.
HRESULT StoreResult(const automation::MethodInfo& info, const Value& value, VARIANT* result) {
  if (!result) return S_OK;
  ::VariantInit(result);
  if (info.result == Type::Void) return S_OK;
  if ((info.result == Type::Long || info.result == Type::Bool) && std::holds_alternative<std::int32_t>(value)) {
    V_VT(result) = VT_I4;
    V_I4(result) = std::get<std::int32_t>(value);
    return S_OK;
  }
  if (info.result == Type::String && std::holds_alternative<std::string>(value)) {
    BSTR text = Wide(std::get<std::string>(value), TextCode::Ansi);
    if (!text) return E_OUTOFMEMORY;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = text;
    return S_OK;
  }
  TraceLog(trace::kResultType, info.name, automation::TypeName(info.result));
  return DISP_E_TYPEMISMATCH;
}

// ---------------------------------------------------------------- IDispatch
class DispatchPeer final : public AutomationPeer, public IDispatch {
 public:
  explicit DispatchPeer(CCmdTarget& owner) : owner_(owner) {}
  DispatchPeer(const DispatchPeer&) = delete;
  DispatchPeer& operator=(const DispatchPeer&) = delete;
  virtual ~DispatchPeer() = default;

  // Lends the pointer without adding a reference, unlike Query.
  void* Interface() override { return static_cast<IDispatch*>(this); }
  long Query(const Guid& iid, void** out) override { return QueryInterface(ToGuid(iid), out); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The owner's own dispatch interface is answered with the same pointer as IDispatch, so its
    // methods too are reached through Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || FromGuid(iid) == owner_.DispatchIid()) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The peer has no count of its own: references to it are references to the owner, so the two
  // live and die together.
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_.ExternalAddRef(); }
  // The owner holds this peer: once its count reaches 0 neither may be touched again.
  ULONG STDMETHODCALLTYPE Release() override { return owner_.ExternalRelease(); }

  // Reports no type information, so a client finds methods by name through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !names[0] || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const std::string name = Narrow(names[0], static_cast<int>(std::wcslen(names[0])), TextCode::Ansi);
    if (const auto index = owner_.FindMethod(name)) {
      ids[0] = static_cast<DISPID>(*index + 1);
    } else {
      hr = DISP_E_UNKNOWNNAME;
    }
    return count > 1 ? DISP_E_UNKNOWNNAME : hr;  // parameter names are not known
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT* argError) override {
    if (id < 1 || static_cast<std::size_t>(id) > owner_.MethodCount()) return DISP_E_MEMBERNOTFOUND;
    if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs != 0 && !params->rgvarg)) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const automation::MethodInfo& info = owner_.MethodAt(static_cast<std::size_t>(id - 1));
    if (!automation::CountAccepted(info, params->cArgs)) return DISP_E_BADPARAMCOUNT;
    const std::size_t given = params->cArgs;
    try {
      std::vector<Value> values(info.count);
      for (std::size_t i = 0; i < info.count; ++i) {
        if (i >= given) {  // a trailing parameter left out
          values[i] = automation::DefaultFor(info.params[i]);
          continue;
        }
        const UINT position = static_cast<UINT>(given - 1 - i);  // arguments arrive last first
        if (const HRESULT hr = Convert(info, i, &params->rgvarg[position], values[i]); FAILED(hr)) {
          if (argError) *argError = position;
          return hr;
        }
      }
      const Ref<CCmdTarget> keepAlive = Ref<CCmdTarget>::Share(&owner_);
      automation::Args args(std::move(values));
      Value answer;
      const CCmdTarget::CallStatus status = owner_.InvokeChecked(static_cast<std::size_t>(id - 1), args, answer);
      for (std::size_t i = 0; i < given; ++i) {
        WriteBack(info.params[i], &params->rgvarg[given - 1 - i], args.values()[i]);
      }
      if (status != CCmdTarget::CallStatus::Ok) {
        if (result) ::VariantInit(result);
        return DISP_E_TYPEMISMATCH;
      }
      return StoreResult(info, answer, result);
    } catch (const std::bad_alloc&) { return E_OUTOFMEMORY; }
  }

 private:
  CCmdTarget& owner_;
};

// ---------------------------------------------------------------- IClassFactory
class ComFactory final : public IClassFactory {
 public:
  explicit ComFactory(ClassFactory& factory) : factory_(factory) {}
  virtual ~ComFactory() = default;
  ComFactory(const ComFactory&) = delete;
  ComFactory& operator=(const ComFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The module keeps every factory for its lifetime: the count only tells
  // DllCanUnloadNow whether a client still holds one.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++factory_.references); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--factory_.references); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      const Ref<CCmdTarget> object = factory_.create();
      if (!object || !object->Peer()) return E_OUTOFMEMORY;
      return object->Peer()->Query(FromGuid(iid), out);
    } catch (const std::bad_alloc&) { return E_OUTOFMEMORY; }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }

 private:
  ClassFactory& factory_;
};

// Gives each ClassFactory one COM object, made on first request and kept in the map from then on.
// Entries are not erased, and the unique_ptr keeps the object's address fixed as the map grows, so
// the reference stays valid after the lock is released. The mutex covers requests from several
// threads.
ComFactory& ComFactoryFor(ClassFactory& factory) {
  static std::mutex lock;
  static std::map<ClassFactory*, std::unique_ptr<ComFactory>> factories;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = factories[&factory];
  if (!slot) slot = std::make_unique<ComFactory>(factory);
  return *slot;
}

}  // namespace

std::unique_ptr<AutomationPeer> MakeAutomationPeer(CCmdTarget& owner) { return std::make_unique<DispatchPeer>(owner); }

// Returns the HRESULT of the lookup and leaves progId unchanged when that fails. COM allocates the
// wide string, so it goes back through CoTaskMemFree.
long ProgIdFromClsid(const Guid& clsid, std::string& progId) {
  LPOLESTR wide = nullptr;
  const HRESULT hr = ::ProgIDFromCLSID(ToGuid(clsid), &wide);
  if (FAILED(hr)) return hr;
  progId = Narrow(wide, static_cast<int>(std::wcslen(wide)), TextCode::Ansi);
  ::CoTaskMemFree(wide);
  return S_OK;
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ClassFactory* factory = FindFactory(FromGuid(clsid));
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  // QueryInterface adds the reference the client receives, and refuses interfaces other than
  // IUnknown and IClassFactory.
  return ComFactoryFor(*factory).QueryInterface(iid, out);
}

}  // namespace kd::platform
