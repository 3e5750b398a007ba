// The Windows side of the chaos run (tools/chaos/chaos.sh), one program in four parts:
//   kd_chaos_client fuzz SEED SECONDS LOG MARKS
//       creates the printer and both drawers by ProgID and calls every method through
//       IDispatch (GetIDsOfNames, then Invoke) with random arguments: wrong types, null
//       strings, null and self-referencing references, huge and negative numbers, random
//       text with escape sequences and control bytes. Every call must return within its
//       bound (a watchdog ends the process with exit code 3 otherwise); a call that answers
//       a success it cannot have had is a failure. Each round starts with fresh objects
//       and prints a marker whose text MARKS lists when the printer answered 0: the run
//       checks that each one reached the line.
//   kd_chaos_client hold MUTEX SECONDS READY
//       takes the named mutex, creates the file READY and holds the mutex SECONDS seconds
//       (the run stops the process meanwhile).
//   kd_chaos_client timed LOG
//       OpenService, Claim(1000), Release and Close of the printer, each timed; fails when
//       one of them answers later than its limit and 2 s.
//   kd_chaos_client scribble MAPPING SEED SECONDS
//       writes random values at random places of the named mapping for SECONDS seconds.
// The devices are ChaosPrinter, ChaosDrawer1 and ChaosDrawer2 (tools/chaos/chaos_devices.reg).
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- the log and the watchdog
FILE* g_log = stdout;
int g_failures = 0;

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_log, format, args);
  va_end(args);
  std::fputc('\n', g_log);
}

void Fail(const std::string& what) {
  ++g_failures;
  Log("FAIL %s", what.c_str());
  std::fflush(g_log);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof(hex), "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// The call in progress: the watchdog ends the process when it runs past its bound.
struct CallInProgress {
  std::atomic<std::uint64_t> startedMs{0};  // 0: none
  std::atomic<std::uint64_t> boundMs{0};
  char what[512] = {};
};
CallInProgress g_call;
std::uint64_t g_longestMs = 0;
char g_lastText[8192] = {};  // the last text argument built, in hex, for a crash's report
char g_longestWhat[512] = {};

std::uint64_t NowMs() { return GetTickCount64(); }

DWORD WINAPI Watchdog(void*) {
  for (;;) {
    Sleep(100);
    const std::uint64_t started = g_call.startedMs.load();
    if (started != 0 && NowMs() > started + g_call.boundMs.load()) {
      Log("HANG %s: no answer after %llu ms", g_call.what, static_cast<unsigned long long>(g_call.boundMs.load()));
      std::fflush(g_log);
      // KD_CHAOS_HANG_WAIT=S keeps a hung process S seconds more, for a debugger to attach.
      char wait[16] = "";
      if (GetEnvironmentVariableA("KD_CHAOS_HANG_WAIT", wait, sizeof(wait))) Sleep(std::atoi(wait) * 1000u);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  void* address = info->ExceptionRecord->ExceptionAddress;
  HMODULE module = nullptr;
  char moduleName[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module)) {
    GetModuleFileNameA(module, moduleName, sizeof(moduleName));
  }
  Log("CRASH exception %08lX at %p (%s + 0x%llx) during %s", info->ExceptionRecord->ExceptionCode, address, moduleName,
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(module)),
      g_call.startedMs.load() ? g_call.what : "(between calls)");
  std::fflush(g_log);
  if (g_lastText[0]) Log("CRASH the call's last text argument, UTF-16LE: %s", g_lastText);
  std::fflush(g_log);
  TerminateProcess(GetCurrentProcess(), 4);
  return EXCEPTION_EXECUTE_HANDLER;
}

void BeginCall(const std::string& what, std::uint64_t boundMs) {
  std::snprintf(g_call.what, sizeof(g_call.what), "%s", what.c_str());
  g_call.boundMs.store(boundMs);
  g_call.startedMs.store(NowMs());
}

void EndCall() {
  const std::uint64_t took = NowMs() - g_call.startedMs.load();
  g_call.startedMs.store(0);
  if (took >= 1000) Log("SLOW %llu ms: %s", static_cast<unsigned long long>(took), g_call.what);
  if (took > g_longestMs) {
    g_longestMs = took;
    std::snprintf(g_longestWhat, sizeof(g_longestWhat), "%s", g_call.what);
  }
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---------------------------------------------------------------- an event sink
// Takes every event and answers S_OK, so that the objects have somewhere to fire.
class Sink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++events;
    return S_OK;
  }
  long events = 0;
};

// An object with IUnknown only: refused where an automation object is wanted.
class Plain final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

Sink g_sink;
Plain g_plain;

// ---------------------------------------------------------------- the methods
enum class P { Long, Bool, Str, Text, LongRef, StrRef, Disp };
// How a call is judged: printing calls must not answer 0 unless the device is enabled.
enum class Kind { Other, Output, Open, Claim, Release, Close, WaitClose };

struct Method {
  const wchar_t* name;
  std::vector<P> params;
  Kind kind = Kind::Other;
};

const std::vector<Method>& CommonMethods() {
  static const std::vector<Method> methods = {
      {L"COFreezeEvents", {P::Bool}},
      {L"GetPropertyNumber", {P::Long}},
      {L"SetPropertyNumber", {P::Long, P::Long}},
      {L"GetPropertyString", {P::Long}},
      {L"SetPropertyString", {P::Long, P::Str}},
      {L"OpenService", {P::Str, P::Str, P::Disp}, Kind::Open},
      {L"CheckHealth", {P::Long}},
      {L"ClaimDevice", {P::Long}, Kind::Claim},
      {L"Claim", {P::Long}, Kind::Claim},
      {L"CloseService", {}, Kind::Close},
      {L"Close", {}, Kind::Close},
      {L"DirectIO", {P::Long, P::LongRef, P::StrRef}},
      {L"ReleaseDevice", {}, Kind::Release},
      {L"Release", {}, Kind::Release},
      {L"ResetStatistics", {P::Str}},
      {L"RetrieveStatistics", {P::StrRef}},
      {L"UpdateStatistics", {P::Str}},
      {L"CompareFirmwareVersion", {P::Str, P::LongRef}},
      {L"UpdateFirmware", {P::Str}},
  };
  return methods;
}

std::vector<Method> PrinterMethods() {
  std::vector<Method> methods = CommonMethods();
  const std::vector<Method> own = {
      {L"ClearOutput", {}},
      {L"PrintNormal", {P::Long, P::Text}, Kind::Output},
      {L"BeginInsertion", {P::Long}},
      {L"BeginRemoval", {P::Long}},
      {L"CutPaper", {P::Long}, Kind::Output},
      {L"EndInsertion", {}},
      {L"EndRemoval", {}},
      {L"PrintBarCode", {P::Long, P::Text, P::Long, P::Long, P::Long, P::Long, P::Long}, Kind::Output},
      {L"PrintBitmap", {P::Long, P::Str, P::Long, P::Long, P::LongRef}, Kind::Output},
      {L"PrintImmediate", {P::Long, P::Text, P::LongRef}, Kind::Output},
      {L"PrintTwoNormal", {P::Long, P::Text, P::Text}},
      {L"RotatePrint", {P::Long, P::Long}, Kind::Output},
      {L"SetBitmap", {P::Long, P::Long, P::Str, P::Long, P::Long}, Kind::Output},
      {L"SetLogo", {P::Long, P::Text, P::LongRef}},
      {L"TransactionPrint", {P::Long, P::Long}, Kind::Output},
      {L"ValidateData", {P::Long, P::Text}},
      {L"ChangePrintSide", {P::Long}},
      {L"MarkFeed", {P::Long}},
      {L"PrintMemoryBitmap", {P::Long, P::Str, P::Long, P::Long, P::Long}, Kind::Output},
      {L"ClearPrintArea", {}},
      {L"PageModePrint", {P::Long}},
      {L"DrawRuledLine", {P::Long, P::Str, P::Long, P::Long, P::Long, P::Long}, Kind::Output},
  };
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

std::vector<Method> DrawerMethods() {
  std::vector<Method> methods = CommonMethods();
  methods.push_back({L"OpenDrawer", {}, Kind::Output});
  methods.push_back({L"WaitForDrawerClose", {P::Long, P::Long, P::Long, P::Long}, Kind::WaitClose});
  return methods;
}

// ---------------------------------------------------------------- random arguments
using Rng = std::mt19937;

int Pick(Rng& rng, int count) { return static_cast<int>(rng() % static_cast<unsigned>(count)); }
bool Chance(Rng& rng, int percent) { return Pick(rng, 100) < percent; }

const LONG kPropertyIndexes[] = {1,    2,    3,    4,    5,       6,       7,       8,      9,    11,   13,
                                 14,   501,  502,  503,  504,     505,     1001,    1501,   1502, 8001, 8002,
                                 8003, 8004, 8005, 8013, 8014,    8015,    8016,    8017,   8018, 8019, 8020,
                                 8021, 8022, 8023, 8035, 8036,    8037,    8040,    8045,   8501, 8516, 8517,
                                 8526, 8528, 8547, 8560, 1000001, 1000002, 1000003, 1000004};

LONG RandomLong(Rng& rng) {
  switch (Pick(rng, 10)) {
    case 0: return static_cast<LONG>(rng());
    case 1: return Pick(rng, 2) ? 0x7FFFFFFF : static_cast<LONG>(0x80000000u);
    case 2: return -Pick(rng, 20);
    case 3: return kPropertyIndexes[Pick(rng, sizeof(kPropertyIndexes) / sizeof(kPropertyIndexes[0]))];
    case 4: return 101 + Pick(rng, 110);  // symbologies
    case 5: return Pick(rng, 2) ? -11 : -1 - Pick(rng, 14);
    case 6: return 2;  // the receipt station
    default: return Pick(rng, 2000) - 100;
  }
}

// Escape sequences of print data, some whole, some cut short, some with wild numbers.
const wchar_t* const kEscapes[] = {L"|N",     L"|bC",
                                   L"|uC",    L"|2uC",
                                   L"|rvC",   L"|1C",
                                   L"|2C",    L"|3C",
                                   L"|4C",    L"|cA",
                                   L"|rA",    L"|lA",
                                   L"|fP",    L"|sP",
                                   L"|100fP", L"|75P",
                                   L"|3lF",   L"|255lF",
                                   L"|1B",    L"|2B",
                                   L"|tL",    L"|bL",
                                   L"|#B",    L"|iC",
                                   L"|#rC",   L"|9999P",
                                   L"|",      L"|-5lF",
                                   L"|1uF",   L"|#E",
                                   L"|3E",    L"|2ueC",
                                   L"|1sL",   L"|99999999999999lF",
                                   L"|scA",   L"|hC",
                                   L"|2hC",   L"|3vC",
                                   L"|cA|"};

std::wstring RandomText(Rng& rng, int maxLength) {
  std::wstring text;
  const int length = Pick(rng, maxLength + 1);
  while (static_cast<int>(text.size()) < length) {
    switch (Pick(rng, 12)) {
      case 0:
        text += L'\x1b';
        text += kEscapes[Pick(rng, sizeof(kEscapes) / sizeof(kEscapes[0]))];
        break;
      case 1: text += static_cast<wchar_t>(Pick(rng, 0x20)); break;
      case 2: text += static_cast<wchar_t>(0x7F + Pick(rng, 0x81)); break;
      case 3: text += static_cast<wchar_t>(0x100 + Pick(rng, 0xFF00)); break;  // lone surrogates too
      case 4: text += L"\r\n"; break;
      case 5: text += static_cast<wchar_t>(Pick(rng, 2) ? 0x20AC : 0xFFFF); break;
      default: text += static_cast<wchar_t>(0x20 + Pick(rng, 0x5F)); break;
    }
  }
  return text;
}

std::wstring RandomString(Rng& rng, const std::wstring& bitmap) {
  switch (Pick(rng, 12)) {
    case 0: return bitmap;
    case 1: return L"ChaosPrinter";
    case 2: return L"ChaosDrawer1";
    case 3: return L"U_";  // statistics names
    case 4: return L"1234567890";
    case 5: return L"C:\\no\\such\\file.bmp";
    case 6: return RandomText(rng, 600);
    default: return RandomText(rng, 40);
  }
}

std::string Quoted(const std::wstring& s) {
  std::string shown(1, '"');
  shown.append(Narrow(s.substr(0, 60)));
  if (s.size() > 60) shown.append("...");
  shown.push_back('"');
  return shown;
}

void Remember(const std::wstring& s) {
  std::size_t at = 0;
  for (const wchar_t c : s) {
    if (at + 5 >= sizeof(g_lastText)) break;
    std::snprintf(g_lastText + at, 5, "%02x%02x", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>(c >> 8));
    at += 4;
  }
  g_lastText[at] = 0;
}

// One argument as built for a call; what it owns is freed with it.
struct Argument {
  VARIANT v;
  VARIANT inner;          // what a by-reference variant points at
  LONG number = 0;        // what a by-reference number points at
  BSTR text = nullptr;    // what a by-reference string points at
  bool mustFail = false;  // a null or endless reference: the call must be refused
  int bytes = 0;          // the characters it carries, for the call's bound
  std::string shown;

  Argument() {
    VariantInit(&v);
    VariantInit(&inner);
  }
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
  ~Argument() {
    if (V_VT(&v) == VT_BSTR) SysFreeString(V_BSTR(&v));
    if (V_VT(&inner) == VT_BSTR) SysFreeString(V_BSTR(&inner));
    SysFreeString(text);
  }
  void SetBstr(const std::wstring& s) {
    Remember(s);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    bytes = static_cast<int>(s.size());
    shown = Quoted(s);
  }
};

void GoodArgument(Rng& rng, P type, const std::wstring& bitmap, Argument& a) {
  switch (type) {
    case P::Long:
      V_VT(&a.v) = VT_I4;
      V_I4(&a.v) = RandomLong(rng);
      a.shown = std::to_string(V_I4(&a.v));
      break;
    case P::Bool:
      V_VT(&a.v) = VT_BOOL;
      V_BOOL(&a.v) = Pick(rng, 2) ? VARIANT_TRUE : VARIANT_FALSE;
      a.shown = V_BOOL(&a.v) ? "true" : "false";
      break;
    case P::Str:
    case P::Text: a.SetBstr(RandomString(rng, bitmap)); break;
    case P::LongRef:
      a.number = RandomLong(rng);
      V_VT(&a.v) = VT_BYREF | VT_I4;
      V_I4REF(&a.v) = &a.number;
      a.shown = std::string(1, '&').append(std::to_string(a.number));
      break;
    case P::StrRef: {
      const std::wstring s = RandomString(rng, bitmap);
      a.text = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
      V_VT(&a.v) = VT_BYREF | VT_BSTR;
      V_BSTRREF(&a.v) = &a.text;
      a.bytes = static_cast<int>(s.size());
      a.shown = std::string(1, '&').append(Quoted(s));
      break;
    }
    case P::Disp:
      V_VT(&a.v) = VT_DISPATCH;
      V_DISPATCH(&a.v) = Pick(rng, 2) ? static_cast<IDispatch*>(&g_sink) : nullptr;
      a.shown = V_DISPATCH(&a.v) ? "sink" : "Nothing";
      break;
  }
}

// Arguments no caller should pass, and values of every other type.
void BadArgument(Rng& rng, Argument& a) {
  switch (Pick(rng, 20)) {
    case 0:
      V_VT(&a.v) = VT_EMPTY;
      a.shown = "Empty";
      break;
    case 1:
      V_VT(&a.v) = VT_NULL;
      a.shown = "Null";
      break;
    case 2:
      V_VT(&a.v) = VT_ERROR;
      V_ERROR(&a.v) = DISP_E_PARAMNOTFOUND;
      a.shown = "Missing";
      break;
    case 3: {
      static const double kDoubles[] = {1e300, -1e300, 0.5, -2.5, 4294967296.0, 1e-300};
      V_VT(&a.v) = VT_R8;
      V_R8(&a.v) = kDoubles[Pick(rng, 6)];
      a.shown = "double";
      break;
    }
    case 4:
      V_VT(&a.v) = VT_BSTR;
      V_BSTR(&a.v) = nullptr;
      a.shown = "null BSTR";
      break;
    case 5:
      V_VT(&a.v) = VT_BYREF | VT_I4;
      V_I4REF(&a.v) = nullptr;
      a.mustFail = true;
      a.shown = "null &long";
      break;
    case 6:
      V_VT(&a.v) = VT_BYREF | VT_BSTR;
      V_BSTRREF(&a.v) = nullptr;
      a.mustFail = true;
      a.shown = "null &BSTR";
      break;
    case 7:
      V_VT(&a.v) = VT_BYREF | VT_BSTR;
      V_BSTRREF(&a.v) = &a.text;  // a null BSTR by reference
      a.shown = "&null BSTR";
      break;
    case 8:
      V_VT(&a.v) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&a.v) = &a.v;
      a.mustFail = true;
      a.shown = "self &variant";
      break;
    case 9:
      V_VT(&a.v) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&a.v) = nullptr;
      a.mustFail = true;
      a.shown = "null &variant";
      break;
    case 10:
      V_VT(&a.v) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&a.v) = &a.inner;
      V_VT(&a.inner) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&a.inner) = &a.v;
      a.mustFail = true;
      a.shown = "ring &variant";
      break;
    case 11:
      V_VT(&a.v) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&a.v) = &a.inner;
      V_VT(&a.inner) = VT_I4;
      V_I4(&a.inner) = static_cast<LONG>(rng());
      a.shown = "&variant long";
      break;
    case 12:
      V_VT(&a.v) = VT_UNKNOWN;
      V_UNKNOWN(&a.v) = &g_plain;
      a.shown = "plain object";
      break;
    case 13:
      V_VT(&a.v) = VT_I8;
      V_I8(&a.v) = Pick(rng, 2) ? 0x7FFFFFFFFFFFFFFFLL : -0x7FFFFFFFFFFFFFFFLL;
      a.shown = "huge int64";
      break;
    case 14:
      V_VT(&a.v) = VT_UI4;
      V_UI4(&a.v) = 0xFFFFFFFFu;
      a.shown = "uint 0xFFFFFFFF";
      break;
    case 15:
      V_VT(&a.v) = VT_DATE;
      V_DATE(&a.v) = 45000.5;
      a.shown = "date";
      break;
    case 16:
      V_VT(&a.v) = VT_BYREF | VT_DISPATCH;
      V_DISPATCHREF(&a.v) = nullptr;
      a.mustFail = true;
      a.shown = "null &dispatch";
      break;
    case 17: a.SetBstr(L"not a number \x1b|N"); break;
    case 18:
      V_VT(&a.v) = VT_DISPATCH;
      V_DISPATCH(&a.v) = &g_sink;
      a.shown = "sink";
      break;
    default:
      V_VT(&a.v) = VT_I2;
      V_I2(&a.v) = static_cast<SHORT>(rng());
      a.shown = "short";
      break;
  }
}

// ---------------------------------------------------------------- calls
struct Device {
  Device(const char* l, const wchar_t* p, std::vector<Method> m) : label(l), progId(p), methods(std::move(m)) {}
  const char* label;
  const wchar_t* progId;
  std::vector<Method> methods;
  IDispatch* object = nullptr;
  std::vector<DISPID> ids;
};

HRESULT InvokeRaw(IDispatch* object, DISPID id, std::vector<Argument*>& args, VARIANT& result) {
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back((*it)->v);
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VariantInit(&result);
  UINT argError = 0;
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, &argError);
  return hr;
}

LONG ResultLong(const VARIANT& result) { return V_VT(&result) == VT_I4 ? V_I4(&result) : -999999; }

// A simple call with well-formed arguments, for the rounds' own steps.
LONG CallPlain(Device& d, const wchar_t* name, std::vector<VARIANT> values, std::uint64_t boundMs,
               HRESULT* hrOut = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(d.object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
    Fail(std::string(d.label) + " has no " + Narrow(name));
    return -1;
  }
  std::vector<VARIANT> reversed(values.rbegin(), values.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  BeginCall(std::string(d.label) + "." + Narrow(name) + " (round step)", boundMs);
  const HRESULT hr =
      d.object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  EndCall();
  if (hrOut) *hrOut = hr;
  const LONG answer = ResultLong(result);
  VariantClear(&result);
  for (VARIANT& v : values) VariantClear(&v);
  return answer;
}

VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

VARIANT Text(const std::wstring& s) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(s.c_str());
  return v;
}

VARIANT NoObject() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = nullptr;
  return v;
}

bool Create(Device& d) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(d.progId, &clsid)) ||
      FAILED(
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d.object)))) {
    Fail(std::string("cannot create ") + d.label);
    return false;
  }
  d.ids.clear();
  for (const Method& m : d.methods) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
    if (FAILED(d.object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
      Fail(std::string(d.label) + " does not know " + Narrow(m.name));
    }
    d.ids.push_back(id);
  }
  return true;
}

void Destroy(Device& d) {
  if (!d.object) return;
  CallPlain(d, L"Close", {}, 15000);
  BeginCall(std::string(d.label) + " Release of the object", 15000);
  d.object->Release();
  EndCall();
  d.object = nullptr;
}

struct Run {
  Rng rng;
  std::wstring bitmap;
  std::vector<Device> devices;
  long calls = 0, refused = 0, successes = 0, printed = 0, marks = 0;
  FILE* marksFile = nullptr;
  std::uint64_t pendingBytes = 0;  // print data of this round: what a later call may still have to send
};

// The most a call may take: a few seconds, the line time of what it and the calls before
// it in this round can have to send (at 115200 baud, with room for the commands around
// the characters), and a drawer's wait for its closing (the run closes it every 2 s).
std::uint64_t BoundMs(const Run& run, const Method& m, int bytes) {
  std::uint64_t bound = 8000 + (run.pendingBytes + static_cast<std::uint64_t>(bytes)) * 8 * 10 * 1000 / 115200;
  if (m.kind == Kind::WaitClose) bound += 5000;
  return bound;
}

LONG Property(Device& d, LONG index) { return CallPlain(d, L"GetPropertyNumber", {Long(index)}, 5000); }

// One random call on one device.
int PickMethod(Rng& rng, const Device& d) {
  for (;;) {
    const int which = Pick(rng, static_cast<int>(d.methods.size()));
    const Kind kind = d.methods[which].kind;
    // Closing calls end the rest of the round's printing: most of them are passed over,
    // and printing calls are asked for more often than the others.
    if ((kind == Kind::Close || kind == Kind::Release || kind == Kind::Open) && !Chance(rng, 20)) continue;
    if (kind != Kind::Output && Chance(rng, 40)) continue;
    if (kind == Kind::WaitClose && !Chance(rng, 10)) continue;  // it waits up to 2 s for the closing
    return which;
  }
}

void FuzzCall(Run& run, Device& d, long iteration) {
  Rng& rng = run.rng;
  const int which = PickMethod(rng, d);
  const Method& m = d.methods[which];
  DISPID id = d.ids[which];
  if (Chance(rng, 1)) id = Pick(rng, 2) ? 0 : 1000 + Pick(rng, 100);  // no such member
  std::size_t count = m.params.size();
  if (Chance(rng, 4)) count = Pick(rng, static_cast<int>(count) + 3);
  const bool badly = Chance(rng, 25);
  std::vector<Argument> storage(count);
  std::vector<Argument*> args;
  bool mustFail = false;
  int bytes = 0;
  std::string shown;
  for (std::size_t i = 0; i < count; ++i) {
    Argument& a = storage[i];
    if (i < m.params.size() && !(badly && Chance(rng, 40))) {
      GoodArgument(rng, m.params[i], run.bitmap, a);
    } else {
      BadArgument(rng, a);
    }
    if (i < m.params.size()) mustFail = mustFail || a.mustFail;
    bytes += a.bytes;
    shown += (i ? ", " : "") + a.shown;
    args.push_back(&a);
  }
  if (m.kind == Kind::WaitClose && count > 0 && V_VT(&storage[0].v) == VT_I4) V_I4(&storage[0].v) = 100;
  // A claim waits as long as its argument says (for ever at -1) while another holds the
  // device, as it may in a scribbled block: the fuzz keeps that wait short.
  LONG claimWaitMs = 0;
  if (m.kind == Kind::Claim && count > 0 && V_VT(&storage[0].v) == VT_I4) {
    LONG& timeout = V_I4(&storage[0].v);
    if (timeout < 0 || timeout > 3000) timeout = Pick(rng, 3000);
    claimWaitMs = timeout;
    storage[0].shown = std::to_string(timeout);
    shown = storage[0].shown + shown.substr(shown.find(',') == std::string::npos ? shown.size() : shown.find(','));
  }
  const bool output = m.kind == Kind::Output && id == d.ids[which] && count == m.params.size();
  const LONG enabledBefore = output ? Property(d, 3) : 0;
  char what[512];
  std::snprintf(what, sizeof(what), "call %ld: %s.%s(%s)", iteration, d.label, Narrow(m.name).c_str(),
                shown.substr(0, 400).c_str());
  VARIANT result;
  BeginCall(what, BoundMs(run, m, bytes) + static_cast<std::uint64_t>(claimWaitMs));
  const HRESULT hr = InvokeRaw(d.object, id, args, result);
  EndCall();
  ++run.calls;
  if (FAILED(hr)) ++run.refused;
  const LONG answer = ResultLong(result);
  if (SUCCEEDED(hr) && answer == 0) ++run.successes;
  if (SUCCEEDED(hr) && answer == 0 && m.kind == Kind::Output) ++run.printed;
  if (mustFail && SUCCEEDED(hr)) Fail(std::string(what) + ": a null or endless reference was taken");
  if (output && SUCCEEDED(hr) && answer == 0 && enabledBefore != 1) {
    Fail(std::string(what) + ": answered 0 while DeviceEnabled was " + std::to_string(enabledBefore));
  }
  if (m.kind == Kind::Output || m.name == std::wstring(L"PrintTwoNormal")) {
    run.pendingBytes += static_cast<std::uint64_t>(bytes) + 3000;  // a picture's bands count too
  }
  VariantClear(&result);
  // A by-reference string the callee replaced is the caller's to free (the Argument does).
  Pump();
}

// One round: fresh objects, the printer opened, claimed and enabled, a marker printed, then
// random calls on all three, then everything closed.
void Round(Run& run, std::uint32_t seed, long round, int callsPerRound) {
  run.pendingBytes = 0;
  for (Device& d : run.devices) {
    if (!Create(d)) return;
  }
  Device& printer = run.devices[0];
  LONG opened = CallPlain(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"ChaosPrinter"), NoObject()}, 10000);
  LONG claimed = CallPlain(printer, L"ClaimDevice", {Long(1000)}, 5000);
  CallPlain(printer, L"SetPropertyNumber", {Long(3), Long(1)}, 10000);
  const LONG enabled = Property(printer, 3);
  if (opened == 0 && claimed == 0 && enabled == 1) {
    wchar_t mark[64];
    std::swprintf(mark, 64, L"CHAOSMARK-%u-%ld", seed, round);
    const LONG printed = CallPlain(printer, L"PrintNormal", {Long(2), Text(std::wstring(mark) + L"\n")}, 8000);
    if (printed == 0) {
      std::fprintf(run.marksFile, "%ls\n", mark);
      std::fflush(run.marksFile);
      ++run.marks;
    } else {
      Log("round %ld: marker answered %ld", round, static_cast<long>(printed));
    }
  } else {
    Log("round %ld: open %ld, claim %ld, enabled %ld", round, static_cast<long>(opened), static_cast<long>(claimed),
        static_cast<long>(enabled));
  }
  for (std::size_t i = 1; i < run.devices.size(); ++i) {
    Device& drawer = run.devices[i];
    CallPlain(drawer, L"OpenService",
              {Text(L"CashDrawer"), Text(i == 1 ? L"ChaosDrawer1" : L"ChaosDrawer2"), NoObject()}, 10000);
    CallPlain(drawer, L"ClaimDevice", {Long(1000)}, 5000);
    CallPlain(drawer, L"SetPropertyNumber", {Long(3), Long(1)}, 10000);
  }
  for (int i = 0; i < callsPerRound; ++i) {
    // Now and then the printer is opened, claimed and enabled again (what is so already
    // answers an error), so that the round goes on printing after a random Close.
    if (i % 25 == 24) {
      CallPlain(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"ChaosPrinter"), NoObject()}, 10000);
      CallPlain(printer, L"ClaimDevice", {Long(1000)}, 5000);
      CallPlain(printer, L"SetPropertyNumber", {Long(3), Long(1)}, 10000);
    }
    Device& d = run.devices[Chance(run.rng, 70) ? 0 : 1 + Pick(run.rng, 2)];
    FuzzCall(run, d, run.calls);
  }
  for (Device& d : run.devices) Destroy(d);
}

// The two print calls that once did not return, as UTF-16LE.
const char kHangingA[] =
    "1b0000a074001d001b0050007600300076005500310044004800340043003100420050001b004c0056001b001b0000007c00"
    "3300440043001b004300650046001d005400430073006300720048005300350033001d003800450052004600550045004500"
    "72001b006e001d00760036004500500048003900480038001b0055007c0048002000684a1b00630063006200310043004500"
    "32003200420034003400370000003600630042007600450020004e0032003000000065003800440042004100420036005700"
    "4500360031004e00540020003600360031005000330063001d0000004300620037006c00680076001c326300350038cd5500"
    "6c0068003100500050004300360034004300656e46004e0075004e0033002000760020003500380046004500410045003900";
const char kHangingB[] =
    "00001dbc1c000d000a00000000001b2400001d001c00105010001d001d000d000a0000001000ff00100010007f001d000000"
    "0a00ff0010007f001b00ff001b00ff0010000a001000ff0000000a00ff001d001d007f001000000000007f0010000d001d00"
    "0d001d00";

std::wstring FromHex(const char* hex) {
  std::wstring text;
  for (std::size_t i = 0; hex[i] && hex[i + 1] && hex[i + 2] && hex[i + 3]; i += 4) {
    const unsigned low = std::stoul(std::string(hex + i, 2), nullptr, 16);
    const unsigned high = std::stoul(std::string(hex + i + 2, 2), nullptr, 16);
    text += static_cast<wchar_t>(high << 8 | low);
  }
  return text;
}

VARIANT Counted(const std::wstring& s) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return v;
}

// Calls known to have gone wrong once, before the random ones.
void KnownCases(Run& run) {
  Device& printer = run.devices[0];
  if (!Create(printer)) return;
  CallPlain(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"ChaosPrinter"), NoObject()}, 10000);
  CallPlain(printer, L"ClaimDevice", {Long(1000)}, 5000);
  CallPlain(printer, L"SetPropertyNumber", {Long(3), Long(1)}, 10000);
  const LONG a = CallPlain(printer, L"PrintNormal", {Long(2), Counted(FromHex(kHangingA))}, 10000);
  const LONG b = CallPlain(printer, L"PrintNormal", {Long(2), Counted(FromHex(kHangingB))}, 10000);
  Log("known pair: PrintNormal A %ld, B %ld", static_cast<long>(a), static_cast<long>(b));
  Destroy(printer);
}

int Fuzz(std::uint32_t seed, int seconds, const char* logPath, const char* marksPath) {
  Run run;
  run.rng.seed(seed);
  run.marksFile = std::fopen(marksPath, "ab");
  if (!run.marksFile) return 2;
  char bitmap[MAX_PATH] = "C:\\chaos_logo.bmp";
  run.bitmap.assign(bitmap, bitmap + std::strlen(bitmap));
  run.devices.emplace_back("printer", L"KD-R310.POSPrinter", PrinterMethods());
  run.devices.emplace_back("drawer1", L"KD-R310.CashDrawer.1", DrawerMethods());
  run.devices.emplace_back("drawer2", L"KD-R310.CashDrawer.2", DrawerMethods());
  Log("seed %u, %d s, log %s", seed, seconds, logPath);
  std::fflush(g_log);
  KnownCases(run);
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(seconds) * 1000;
  long round = 0;
  while (NowMs() < end) {
    ++round;
    Round(run, seed, round, 200);
    Log("round %ld: %ld calls, %ld refused, %ld answered 0, %ld markers, longest %llu ms (%s)", round, run.calls,
        run.refused, run.successes, run.marks, static_cast<unsigned long long>(g_longestMs), g_longestWhat);
    std::fflush(g_log);
  }
  Log("SUMMARY seed %u: %ld rounds, %ld calls, %ld refused by Invoke, %ld answered 0 (%ld by printing calls), %ld "
      "markers, %ld events, "
      "longest call %llu ms (%s), %d failures",
      seed, round, run.calls, run.refused, run.successes, run.printed, run.marks, g_sink.events,
      static_cast<unsigned long long>(g_longestMs), g_longestWhat, g_failures);
  std::fclose(run.marksFile);
  return g_failures == 0 ? 0 : 1;
}

// One print call again, for a failure's report: METHOD(2, the text of the UTF-16LE hex).
int Repeat(const char* method, const char* hex) {
  Device printer("printer", L"KD-R310.POSPrinter", PrinterMethods());
  if (!Create(printer)) return 1;
  CallPlain(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"ChaosPrinter"), NoObject()}, 10000);
  CallPlain(printer, L"ClaimDevice", {Long(1000)}, 5000);
  CallPlain(printer, L"SetPropertyNumber", {Long(3), Long(1)}, 10000);
  const std::wstring name(method, method + std::strlen(method));
  const LONG answer = CallPlain(printer, name.c_str(), {Long(2), Counted(FromHex(hex))}, 20000);
  Log("REPEAT %s answered %ld", method, static_cast<long>(answer));
  Destroy(printer);
  return 0;
}

// ---------------------------------------------------------------- the lock holder
int Hold(const char* name, int seconds, const char* ready) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return 2;
  const DWORD waited = WaitForSingleObject(mutex, 30000);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return 2;
  FILE* file = std::fopen(ready, "w");
  if (file) std::fclose(file);
  Sleep(static_cast<DWORD>(seconds) * 1000);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

// ---------------------------------------------------------------- the timed client
// Each step must answer within its own limit and 2 s: OpenService waits for the shared
// area at most 2 s and for the claim lock at most 2 s, Claim(1000) 1 s, Release and Close
// for the claim lock at most 2 s.
int Timed() {
  Device printer("printer", L"KD-R310.POSPrinter", PrinterMethods());
  if (!Create(printer)) return 1;
  struct Step {
    const wchar_t* name;
    std::vector<VARIANT> args;
    std::uint64_t limitMs;
  };
  std::vector<Step> steps;
  steps.push_back({L"OpenService", {Text(L"POSPrinter"), Text(L"ChaosPrinter"), NoObject()}, 4000});
  steps.push_back({L"ClaimDevice", {Long(1000)}, 1000});
  steps.push_back({L"ReleaseDevice", {}, 2000});
  steps.push_back({L"CloseService", {}, 2000});
  for (Step& step : steps) {
    const std::uint64_t started = NowMs();
    HRESULT hr = S_OK;
    const LONG answer = CallPlain(printer, step.name, step.args, step.limitMs + 10000, &hr);
    const std::uint64_t took = NowMs() - started;
    Log("TIMED %s answered %ld (hr %08lX) after %llu ms, limit %llu ms", Narrow(step.name).c_str(),
        static_cast<long>(answer), static_cast<unsigned long>(hr), static_cast<unsigned long long>(took),
        static_cast<unsigned long long>(step.limitMs));
    if (took > step.limitMs + 2000) Fail(Narrow(step.name) + " took too long");
  }
  printer.object->Release();
  return g_failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- the scribbler
int Scribble(const char* mappingName, std::uint32_t seed, int seconds) {
  HANDLE mapping = nullptr;
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(seconds) * 1000;
  while (!mapping && NowMs() < end) {
    mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, mappingName);
    if (!mapping) Sleep(100);
  }
  if (!mapping) {
    Log("SCRIBBLE no mapping %s", mappingName);
    return 2;
  }
  // The header of the area is left alone; the port's block after it is scribbled on.
  constexpr std::size_t kHeader = 64, kBlock = 4360;
  auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kHeader + kBlock));
  if (!view) return 2;
  Rng rng(seed);
  long writes = 0;
  while (NowMs() < end) {
    const int burst = 1 + Pick(rng, 8);
    for (int i = 0; i < burst; ++i) {
      const std::size_t offset = kHeader + (static_cast<std::size_t>(Pick(rng, kBlock)) & ~std::size_t{3});
      static const std::uint32_t kValues[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1024, 1025, 4096};
      const std::uint32_t value = Chance(rng, 50) ? kValues[Pick(rng, 10)] : static_cast<std::uint32_t>(rng());
      if (offset + 4 <= kHeader + kBlock) std::memcpy(view + offset, &value, 4);
      ++writes;
    }
    Sleep(static_cast<DWORD>(Pick(rng, 50)));
  }
  Log("SCRIBBLE %ld writes", writes);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  SetUnhandledExceptionFilter(OnCrash);
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  if (mode == "hold" && argc == 5) return Hold(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "scribble" && argc == 5) {
    return Scribble(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)), std::atoi(argv[4]));
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 2;
  if (mode == "fuzz" && argc == 6) {
    g_log = std::fopen(argv[4], "ab");
    if (!g_log) return 2;
    status = Fuzz(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)), std::atoi(argv[3]), argv[4], argv[5]);
    std::fclose(g_log);
  } else if (mode == "repeat" && argc == 4) {
    status = Repeat(argv[2], argv[3]);
  } else if (mode == "timed" && argc == 3) {
    g_log = std::fopen(argv[2], "ab");
    if (!g_log) return 2;
    status = Timed();
    std::fclose(g_log);
  }
  CoUninitialize();
  return status;
}
