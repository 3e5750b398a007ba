#include "automation/win32/bstr_text.h"

namespace kd::platform {

std::string Narrow(const wchar_t* text, int length) {
  if (!text || length <= 0) return {};
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), bytes, nullptr, nullptr);
  if (const auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return out;
}

std::string Narrow(BSTR text) { return Narrow(text, text ? static_cast<int>(::SysStringLen(text)) : 0); }

BSTR Wide(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int chars = length ? ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0) : 0;
  BSTR out = ::SysAllocStringLen(nullptr, static_cast<UINT>(chars));
  if (out && chars) ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, out, chars);
  return out;
}

}  // namespace kd::platform
