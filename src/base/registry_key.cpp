/*
 * Opens a registry key and reads its string values in two steps, first asking for type and size,
 * then fetching the data into a zeroed buffer one byte larger.
 */
#include "base/registry_key.h"

#include <cstring>
#include <new>

#include "base/trace_log.h"

namespace kd {

long CRegistryKey::Open(platform::RegRoot root, const std::string& subkey, std::uint32_t access) {
  const long status = key_.Open(root, subkey, access, platform::kModuleView);
  if (status == 0 || platform::kModuleView != platform::RegView::Bits64) return status;
  return key_.Open(root, subkey, access, platform::RegView::Bits32) == 0 ? 0 : status;
}

std::unique_ptr<char[]> CRegistryKey::ReadString(const std::string& valueName) const {
  if (!key_.is_open()) return nullptr;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (key_.QueryInfo(valueName, type, size) != 0 || type != platform::kRegSz || size == 0) return nullptr;
  // One byte more than the data, all zero, so that data stored without its own
  // terminator still ends in one.
  std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
  // Running out of memory looks the same to the caller as an absent value, so ReadRequired then
  // writes missingTrace too.
  if (!text) return nullptr;
  std::memset(text.get(), 0, size + 1);
  std::uint32_t offered = size + 1;
  if (key_.ReadData(valueName, reinterpret_cast<std::uint8_t*>(text.get()), offered) != 0) return nullptr;
  return text;
}

bool CRegistryKey::ReadRequired(const char* valueName, const char* missingTrace, std::string& text) const {
  const auto value = ReadString(valueName);
  if (!value) {
    TraceLog("%s", missingTrace);
    return false;
  }
  // The assignment stops at the first zero byte, so the terminator, and anything stored behind it,
  // does not get into text.
  text = value.get();
  return true;
}

}  // namespace kd
