// What the C++ clients of the Wine tests share: one PASS or FAIL line per check, the
// closing END when every check passed, an object made from its ProgID, one argument of a
// call as a caller passes it and a call by name, a line to the simulated printer's
// control channel, and Eventually, which waits for a condition while this thread's
// messages (the objects' events) are dispatched.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace client {

inline int g_failures = 0;

inline void Check(const std::string& what, bool ok, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

inline void Expect(const std::string& what, LONG actual, LONG expected) {
  Check(what, actual == expected, "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

// The exit code of the client: the count of failed checks, after END when there is none.
inline int Report() {
  if (g_failures == 0) std::printf("END\n");
  return g_failures;
}

// One argument as the caller passes it; a BSTR is the callee's to read and the
// caller's to free.
struct Arg {
  VARIANT v;
  explicit Arg(LONG n) {
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
  }
  explicit Arg(const wchar_t* s) {
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
  }
  explicit Arg(IDispatch* d) {
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = d;
  }
  static Arg Ref(LONG* n) {
    Arg a(0L);
    V_VT(&a.v) = VT_BYREF | VT_I4;
    V_I4REF(&a.v) = n;
    return a;
  }
  static Arg Ref(BSTR* s) {
    Arg a(0L);
    V_VT(&a.v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&a.v) = s;
    return a;
  }
  static Arg Nothing() { return Arg(static_cast<IDispatch*>(nullptr)); }
};

// Dispatches this thread's messages, as the application's message loop does.
inline void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Waits until done() holds, at most timeoutMs, dispatching this thread's messages
// meanwhile; whether it came to hold. The bound only keeps a lost change from hanging
// the run (a loaded machine may take well over the step a change needs).
inline bool Eventually(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    Pump();
    if (done()) return true;
    if (GetTickCount64() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// A new object of the class named by progId, through its IDispatch; null when there is none.
inline IDispatch* CreateObject(const wchar_t* progId) {
  CLSID clsid;
  IDispatch* object = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return nullptr;
  if (FAILED(
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  return object;
}

// Calls a method by name; the result variant is returned (VT_EMPTY on failure). The
// arguments' BSTRs are freed.
inline VARIANT Call(IDispatch* object, const wchar_t* name, std::vector<Arg> args, HRESULT* status = nullptr) {
  VARIANT result;
  VariantInit(&result);
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (SUCCEEDED(hr)) {
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT argError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result,
                        nullptr, &argError);
  }
  for (Arg& a : args) {
    if (V_VT(&a.v) == VT_BSTR) SysFreeString(V_BSTR(&a.v));
  }
  if (status) *status = hr;
  return result;
}

// A call whose result is a number; -99999 when there is none.
inline LONG CallLong(IDispatch* object, const wchar_t* name, std::vector<Arg> args = {}) {
  VARIANT r = Call(object, name, std::move(args));
  return V_VT(&r) == VT_I4 ? V_I4(&r) : -99999;
}

// One line to the simulated printer's control channel (kd-r310-sim --control).
inline void Simulator(const std::wstring& control, const char* line) {
  HANDLE fifo = CreateFileW(control.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (fifo == INVALID_HANDLE_VALUE) {
    Check(std::string("simulator control ") + line, false, "cannot open the control channel");
    return;
  }
  const std::string text = std::string(line) + "\n";
  DWORD written = 0;
  WriteFile(fifo, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(fifo);
}

}  // namespace client
