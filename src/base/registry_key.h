// Reader of the string values of one registry key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kd {

class CRegistryKey {
 public:
  CRegistryKey() = default;
  virtual ~CRegistryKey() = default;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens root\subkey; returns the registry status (0 on success). On failure no key
  // stays open. A 64-bit module looks in the 64-bit registry view first and then in the
  // 32-bit one, so that it also finds a device that a 32-bit tool configured; a 32-bit
  // module looks in its own view only. When neither view has the key, the status is the
  // first view's.
  long Open(platform::RegRoot root, const std::string& subkey, std::uint32_t access);

  // The text of a REG_SZ value as a new zero-terminated buffer owned by the caller,
  // always terminated even when the stored data is not. Null when no key is open, the
  // value is absent, is of another type, holds no data at all, or cannot be read.
  // An empty string stored with its terminator reads as an empty text, not null.
  std::unique_ptr<char[]> ReadString(const std::string& valueName) const;

  // A value the device cannot open without: copied into text, or, when missing, the
  // missing line written to the trace and false returned (text unchanged).
  bool ReadRequired(const char* valueName, const char* missingTrace, std::string& text) const;

 private:
  platform::RegKey key_;
};

}  // namespace kd
