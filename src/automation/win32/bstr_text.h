// The automation layer's one conversion between the caller's wide text and the 8-bit
// text of the devices (the system's ANSI code page), both ways.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace kd::platform {

// Wide text to 8-bit text, up to the first NUL (the devices' strings end there).
std::string Narrow(const wchar_t* text, int length);
std::string Narrow(BSTR text);
// 8-bit text to a new BSTR; null when it cannot be allocated.
BSTR Wide(const std::string& text);

}  // namespace kd::platform
