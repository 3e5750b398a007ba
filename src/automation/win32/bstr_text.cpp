#include "automation/win32/bstr_text.h"

namespace kd::platform {

std::string Narrow(const wchar_t* text, int length, TextCode code) {
  if (!text || length <= 0) return {};
  const UINT page = static_cast<UINT>(code);
  const int bytes = ::WideCharToMultiByte(page, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) ::WideCharToMultiByte(page, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string Narrow(BSTR text, TextCode code) {
  return Narrow(text, text ? static_cast<int>(::SysStringLen(text)) : 0, code);
}

BSTR Wide(const std::string& text, TextCode code) {
  const std::size_t end = text.find('\0');
  const int length = static_cast<int>(end == std::string::npos ? text.size() : end);
  const UINT page = static_cast<UINT>(code);
  const int chars = length ? ::MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0) : 0;
  // SysAllocStringLen adds the terminator itself, so empty text yields an empty BSTR, not null.
  // The caller frees it.
  BSTR out = ::SysAllocStringLen(nullptr, static_cast<UINT>(chars > 0 ? chars : 0));
  if (out && chars > 0) ::MultiByteToWideChar(page, 0, text.data(), length, out, chars);
  return out;
}

}  // namespace kd::platform
