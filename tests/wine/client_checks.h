// What the C++ clients of the Wine tests share: one PASS or FAIL line per check, the
// closing END when every check passed, and one argument of a call as a caller passes it.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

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

}  // namespace client
