// The automation layer's one conversion between the caller's wide text and the 8-bit
// text of the devices, both ways.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace kd::platform {

// Names, file names and the like travel in the system's code page; print text as UTF-8,
// so that the printer gets every character the caller wrote.
enum class TextCode : UINT { Ansi = CP_ACP, Utf8 = CP_UTF8 };

// Wide text to 8-bit text, all of it: a string's length ends it, not a NUL inside (print
// text and binary data may hold one).
std::string Narrow(const wchar_t* text, int length, TextCode code);
std::string Narrow(BSTR text, TextCode code);
// 8-bit text (up to its first NUL) to a new BSTR; null when it cannot be allocated.
BSTR Wide(const std::string& text, TextCode code);

}  // namespace kd::platform
