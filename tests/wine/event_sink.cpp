/*
 * Answers the service object's late-bound calls and sorts them into two logs, recorded events and
 * faults. GetIDsOfNames picks the name table by device kind, and Invoke switches on the same ids.
 * Invoke checks thread and call form first, then argument count and types, then the refuse and
 * freeze flags, and records an event only when all of that passes. Refuse, Accept and Freeze
 * change those flags without a lock, so they belong on the thread that built the sink, the one
 * Invoke insists on.
 */
#include "event_sink.h"

#include <cwchar>

namespace sink {

namespace {

struct Name {
  const wchar_t* name;
  DISPID id;
};

// The control objects' event-side names and their fixed DISPIDs.
constexpr Name kPrinterNames[] = {{L"SODataDummy", 1},      {L"SODirectIO", 2},     {L"SOError", 3},
                                  {L"SOOutputComplete", 4}, {L"SOStatusUpdate", 5}, {L"SOProcessID", 9}};
// A drawer's events 3 and 4 carry Dummy names: asking it for SOError gives DISP_E_UNKNOWNNAME, and
// calling id 3 directly gives E_NOTIMPL.
constexpr Name kDrawerNames[] = {{L"SODataDummy", 1},           {L"SODirectIO", 2},     {L"SOErrorDummy", 3},
                                 {L"SOOutputCompleteDummy", 4}, {L"SOStatusUpdate", 5}, {L"SOProcessID", 9}};

bool IsLong(const VARIANT& v) { return V_VT(&v) == VT_I4; }
// The pointer is tested with the type because Invoke reads through it, and for ErrorEvent may
// write through it.
bool IsLongRef(const VARIANT& v) { return V_VT(&v) == (VT_BYREF | VT_I4) && V_I4REF(&v); }
bool IsTextRef(const VARIANT& v) { return V_VT(&v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(&v); }

}  // namespace

EventSink::EventSink(Device device) : device_(device), thread_(GetCurrentThreadId()) {}

HRESULT STDMETHODCALLTYPE EventSink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
  *out = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE EventSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
// The client owns the sink for its whole run; the count only checks the service objects.
ULONG STDMETHODCALLTYPE EventSink::Release() { return static_cast<ULONG>(InterlockedDecrement(&references_)); }

HRESULT STDMETHODCALLTYPE EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE EventSink::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count != 1) return E_INVALIDARG;
  const auto& table = device_ == Device::Printer ? kPrinterNames : kDrawerNames;
  for (const Name& n : table) {
    if (_wcsicmp(n.name, names[0]) == 0) {
      ids[0] = n.id;
      return S_OK;
    }
  }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// Hands hr back unchanged, so a check can log and return in one statement. With S_OK the caller
// sees success although a fault was logged.
HRESULT EventSink::Fault(const std::string& what, HRESULT hr) {
  faults_.push_back(what);
  return hr;
}

HRESULT STDMETHODCALLTYPE EventSink::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                            EXCEPINFO*, UINT*) {
  if (GetCurrentThreadId() != thread_) return Fault("event on another thread", RPC_E_WRONG_THREAD);
  if (!(flags & DISPATCH_METHOD) || !params) return Fault("event not called as a method", DISP_E_MEMBERNOTFOUND);
  if (params->cNamedArgs != 0) return Fault("event with named arguments", DISP_E_NONAMEDARGS);
  if (result) VariantInit(result);
  const bool printer = device_ == Device::Printer;
  const VARIANT* a = params->rgvarg;  // last argument first
  Fired fired{id, 0, 0, 0, 0, GetCurrentThreadId()};
  switch (id) {
    case kStatusUpdateEvent:
    case kOutputCompleteEvent:
      // An event the device kind does not have is turned down with E_NOTIMPL and is not logged as
      // a fault.
      if (id == kOutputCompleteEvent && !printer) return E_NOTIMPL;
      if (params->cArgs != 1) return Fault("event with the wrong argument count", DISP_E_BADPARAMCOUNT);
      if (!IsLong(a[0])) return Fault("event argument not VT_I4", DISP_E_TYPEMISMATCH);
      fired.number = V_I4(&a[0]);
      break;
    case kErrorEvent:
      if (!printer) return E_NOTIMPL;
      if (params->cArgs != 4) return Fault("ErrorEvent with the wrong argument count", DISP_E_BADPARAMCOUNT);
      if (!IsLong(a[3]) || !IsLong(a[2]) || !IsLong(a[1]) || !IsLongRef(a[0])) {
        return Fault("ErrorEvent arguments not I4, I4, I4, BYREF I4", DISP_E_TYPEMISMATCH);
      }
      // ErrorEvent(114, 201, 1, &r) with r = 11 arrives as a[3] = 114, a[2] = 201, a[1] = 1 and
      // a[0] pointing to 11. The response is copied here, before onError can replace it.
      fired = {id, V_I4(&a[3]), V_I4(&a[2]), V_I4(&a[1]), *V_I4REF(&a[0]), GetCurrentThreadId()};
      break;
    case kDirectIOEvent:
      if (params->cArgs != 3) return Fault("DirectIOEvent with the wrong argument count", DISP_E_BADPARAMCOUNT);
      if (!IsLong(a[2]) || !IsLongRef(a[1]) || !IsTextRef(a[0])) {
        return Fault("DirectIOEvent arguments not I4, BYREF I4, BYREF BSTR", DISP_E_TYPEMISMATCH);
      }
      fired.number = V_I4(&a[2]);
      break;
    case kDataEvent: return E_NOTIMPL;
    case 9:  // SOProcessID
      if (result) {
        V_VT(result) = VT_I4;
        V_I4(result) = static_cast<LONG>(GetCurrentProcessId());
      }
      return S_OK;
    default: return Fault("unknown DISPID", DISP_E_MEMBERNOTFOUND);
  }
  // Tested after the arguments, so a malformed event is logged as malformed even while frozen. The
  // event is dropped, not kept for later.
  if (!accepting_) return Fault("event after ReleaseDevice or CloseService", S_OK);
  if (frozen_) return Fault("event while the control is frozen", S_OK);
  fired_.push_back(fired);
  // The event is recorded first, because the handler may call the service object and let further
  // events in. It gets the local copy, since a nested push_back could move the elements of fired_.
  // Without a handler the response stays as it arrived.
  if (id == kErrorEvent && onError) *V_I4REF(&a[0]) = onError(fired);
  return S_OK;
}

void EventSink::Freeze(const std::function<void(bool)>& tellServiceObject, bool frozen) {
  if (frozen) {
    tellServiceObject(true);
    frozen_ = true;
  } else {
    // Clearing the property can deliver held events before tellServiceObject returns, and Invoke
    // would refuse them if the flag were still set.
    frozen_ = false;
    tellServiceObject(false);
  }
}

std::vector<LONG> EventSink::Numbers(DISPID id) const {
  std::vector<LONG> out;
  for (const Fired& f : fired_) {
    if (f.id == id) out.push_back(f.number);
  }
  return out;
}

}  // namespace sink
