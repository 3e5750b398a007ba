// Win32 side of the registry: the narrow (system code page) registry interface.
#include <windows.h>

#include "platform/platform.h"

namespace kd::platform {

namespace {

HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT; }

// The access flag that opens a key in a view (ignored where there is one view only).
REGSAM ViewFlag(RegView view) { return view == RegView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

}  // namespace

// Owns one open key. RegKey holds an Impl only while a key is open, so a null impl_ is the closed
// state and destroying the Impl closes the key.
struct RegKey::Impl {
  HKEY key = nullptr;
  ~Impl() {
    if (key) ::RegCloseKey(key);
  }
};

RegKey::RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
RegKey::~RegKey() = default;

long RegKey::Open(RegRoot root, const std::string& path, std::uint32_t access, RegView view) {
  // The previous key goes first, so a failed Open leaves the object closed instead of still on the
  // old key.
  impl_.reset();
  HKEY key = nullptr;
  const LONG status = ::RegOpenKeyExA(RootKey(root), path.c_str(), 0, access | ViewFlag(view), &key);
  if (status != ERROR_SUCCESS) return status;
  impl_ = std::make_unique<Impl>();
  impl_->key = key;
  return status;
}

bool RegKey::is_open() const { return impl_ != nullptr; }
void RegKey::Close() { impl_.reset(); }

long RegKey::QueryInfo(const std::string& valueName, std::uint32_t& type, std::uint32_t& size) const {
  if (!impl_) return ERROR_INVALID_HANDLE;
  DWORD t = 0;
  DWORD s = 0;
  // With no data buffer the call reports only the type and the byte count, so a caller can size
  // the buffer for ReadData.
  const LONG status = ::RegQueryValueExA(impl_->key, valueName.c_str(), nullptr, &t, nullptr, &s);
  type = t;
  size = s;
  return status;
}

// size works both ways: the buffer's capacity going in, the value's byte count coming out. If the
// buffer is too small, the status is ERROR_MORE_DATA and size holds the bytes needed.
long RegKey::ReadData(const std::string& valueName, std::uint8_t* buffer, std::uint32_t& size) const {
  if (!impl_) return ERROR_INVALID_HANDLE;
  DWORD s = size;
  const LONG status = ::RegQueryValueExA(impl_->key, valueName.c_str(), nullptr, nullptr, buffer, &s);
  size = s;
  return status;
}

bool RegKeyExists(RegRoot root, const std::string& path, RegView view) {
  HKEY key = nullptr;
  // A key that exists but may not be opened for reading also counts as absent.
  if (::RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

long RegSetDefault(RegRoot root, const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  LONG status = ::RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(key);
  return status;
}

// Fails while the key still has subkeys, so a tree must be deleted from its leaves upwards.
long RegDeleteKeyOnly(RegRoot root, const std::string& path) { return ::RegDeleteKeyA(RootKey(root), path.c_str()); }

// Returns 0 for a key without subkeys, and -1 when it can't be opened or queried.
long RegSubkeyCount(RegRoot root, const std::string& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD subkeys = 0;
  const LONG status = ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS ? static_cast<long>(subkeys) : -1;
}

std::optional<std::string> RegGetDefault(RegRoot root, const std::string& path, RegView view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ | ViewFlag(view), &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  char buffer[1024] = {};
  // The last byte stays zero, so text stored without a terminator still ends inside the buffer.
  // Data over 1023 bytes fails the query and yields nullopt.
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  const LONG status = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(buffer);
}

}  // namespace kd::platform
