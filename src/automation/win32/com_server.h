// The COM runtime's way into the class factories of the module.
#pragma once

#include <windows.h>

namespace kd::platform {

// DllGetClassObject's answer: the IClassFactory of an available class.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);

}  // namespace kd::platform
