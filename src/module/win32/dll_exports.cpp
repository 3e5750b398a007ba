// The four exports of the in-process server and the module's entry point.
#include <windows.h>

#include "automation/class_factory.h"
#include "automation/win32/com_server.h"
#include "base/support_log.h"
#include "port/port_claim.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return kd::platform::GetClassObject(clsid, iid, out);
}
STDAPI DllCanUnloadNow() { return kd::CanUnloadNow(); }
STDAPI DllRegisterServer() { return kd::RegisterServer(); }
STDAPI DllUnregisterServer() { return kd::UnregisterServer(); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    ::DisableThreadLibraryCalls(instance);
    kd::CreateFactories();
    return kd::InitInstance() ? TRUE : FALSE;
  }
  // A process that unloads the module, or ends, without closing its devices gives up
  // the port it served and the claims it held.
  if (reason == DLL_PROCESS_DETACH) {
    kd::PortProcessDetach();
    kd::support::ProcessDetach();
  }
  return TRUE;
}
