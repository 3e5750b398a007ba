// A process that ends with the printer claimed, by returning from main or by calling
// ExitProcess, its objects never released: the next process claims the printer at once
// and prints.
//   kd_process_end_client.exe            runs one peer per way of ending, then claims
//   kd_process_end_client.exe peer WAY   claims, prints and ends that way (return | exit)
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

// The wait for a peer to end, and for the claim after it: far beyond what either needs.
constexpr DWORD kPeerEndWaitMs = 60000;
constexpr ULONGLONG kClaimBoundMs = 10000;

void Expect(const std::string& what, LONG actual, LONG expected) {
  const bool ok = actual == expected;
  std::printf("%s %s", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok) std::printf(": got %ld, expected %ld", actual, expected);
  std::printf("\n");
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// A method called by name with long and string arguments, as a control object does.
LONG CallLong(IDispatch* object, const wchar_t* name, const std::vector<VARIANT>& args) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return -99999;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  UINT argError = 0;
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, &argError);
  return SUCCEEDED(hr) && V_VT(&result) == VT_I4 ? V_I4(&result) : -99999;
}

VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

// The string is never freed: the process is short-lived.
VARIANT Text(const wchar_t* s) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(s);
  return v;
}

VARIANT Nothing() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = nullptr;
  return v;
}

IDispatch* CreatePrinter() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"KD-R310.POSPrinter", &clsid))) return nullptr;
  IDispatch* object = nullptr;
  if (FAILED(
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  return object;
}

constexpr LONG kDeviceEnabled = 3;

// Claims, prints one line and ends as asked, with the claim held and nothing released.
int Peer(const std::wstring& way) {
  CoInitialize(nullptr);
  IDispatch* printer = CreatePrinter();
  if (!printer) return 10;
  if (CallLong(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"Receipt"), Nothing()}) != 0) return 11;
  if (CallLong(printer, L"Claim", {Long(1000)}) != 0) return 12;
  CallLong(printer, L"SetPropertyNumber", {Long(kDeviceEnabled), Long(1)});
  if (CallLong(printer, L"PrintNormal", {Long(2), Text(L"left\n")}) != 0) return 13;
  if (way == L"exit") ExitProcess(0);
  return 0;
}

// Runs a peer that ends the given way; its exit code, or -1 when it did not end.
LONG RunPeer(const std::wstring& way) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" peer " + way;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -2;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, kPeerEndWaitMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<LONG>(code);
}

int Client() {
  CoInitialize(nullptr);
  IDispatch* printer = CreatePrinter();
  Expect("create the printer", printer != nullptr, 1);
  if (!printer) return 1;
  const struct {
    const wchar_t* way;
    const char* name;
    const wchar_t* line;
  } ways[] = {{L"return", "returns from main", L"after return\n"}, {L"exit", "calls ExitProcess", L"after exit\n"}};
  for (const auto& w : ways) {
    const std::string name = w.name;
    Expect("a peer that " + name + " with the printer claimed ends cleanly", RunPeer(w.way), 0);
    Expect("open", CallLong(printer, L"OpenService", {Text(L"POSPrinter"), Text(L"Receipt"), Nothing()}), 0);
    const ULONGLONG started = GetTickCount64();
    Expect("the next claim after a peer that " + name, CallLong(printer, L"Claim", {Long(1000)}), 0);
    Expect("the claim did not wait for the ended peer", GetTickCount64() - started < kClaimBoundMs, 1);
    CallLong(printer, L"SetPropertyNumber", {Long(kDeviceEnabled), Long(1)});
    Expect("print", CallLong(printer, L"PrintNormal", {Long(2), Text(w.line)}), 0);
    Expect("close", CallLong(printer, L"Close", {}), 0);
  }
  printer->Release();
  CoUninitialize();
  if (g_failures == 0) std::printf("END\n");
  return g_failures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"peer") return Peer(argv[2]);
  return Client();
}
