// A process that ends with the printer claimed, by returning from main or by calling
// ExitProcess, its objects never released: the next process claims the printer at once
// and prints.
//   kd_process_end_client.exe            runs one peer per way of ending, then claims
//   kd_process_end_client.exe peer WAY   claims, prints and ends that way (return | exit)
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>

#include "client_support.h"

namespace {

using client::Arg;
using client::CallLong;
using client::Expect;

// The wait for a peer to end, and for the claim after it: far beyond what either needs.
constexpr DWORD kPeerEndWaitMs = 60000;
constexpr ULONGLONG kClaimBoundMs = 10000;

constexpr LONG kDeviceEnabled = 3;

// Claims, prints one line and ends as asked, with the claim held and nothing released.
int Peer(const std::wstring& way) {
  CoInitialize(nullptr);
  IDispatch* printer = client::CreateObject(L"KD-R310.POSPrinter");
  if (!printer) return 10;
  if (CallLong(printer, L"OpenService", {Arg(L"POSPrinter"), Arg(L"Receipt"), Arg::Nothing()}) != 0) return 11;
  if (CallLong(printer, L"Claim", {Arg(1000L)}) != 0) return 12;
  CallLong(printer, L"SetPropertyNumber", {Arg(kDeviceEnabled), Arg(1L)});
  if (CallLong(printer, L"PrintNormal", {Arg(2L), Arg(L"left\n")}) != 0) return 13;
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
  IDispatch* printer = client::CreateObject(L"KD-R310.POSPrinter");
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
    Expect("open", CallLong(printer, L"OpenService", {Arg(L"POSPrinter"), Arg(L"Receipt"), Arg::Nothing()}), 0);
    const ULONGLONG started = GetTickCount64();
    Expect("the next claim after a peer that " + name, CallLong(printer, L"Claim", {Arg(1000L)}), 0);
    Expect("the claim did not wait for the ended peer", GetTickCount64() - started < kClaimBoundMs, 1);
    CallLong(printer, L"SetPropertyNumber", {Arg(kDeviceEnabled), Arg(1L)});
    Expect("print", CallLong(printer, L"PrintNormal", {Arg(2L), Arg(w.line)}), 0);
    Expect("close", CallLong(printer, L"Close"), 0);
  }
  printer->Release();
  CoUninitialize();
  return client::Report();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"peer") return Peer(argv[2]);
  return Client();
}
