#include "platform/win32/object_security.h"

#include <sddl.h>

#include <vector>

namespace kd::platform {

namespace {

// A token or other handle, closed by the destructor.
class TokenHandle {
 public:
  TokenHandle() = default;
  TokenHandle(const TokenHandle&) = delete;
  TokenHandle& operator=(const TokenHandle&) = delete;
  ~TokenHandle() {
    if (value) ::CloseHandle(value);
  }
  HANDLE value = nullptr;
};

// Memory the system allocated with LocalAlloc, freed by the destructor.
template <typename T>
class LocalMemory {
 public:
  LocalMemory() = default;
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  ~LocalMemory() {
    if (value) ::LocalFree(value);
  }
  T value = nullptr;
};

}  // namespace

std::wstring SharedObjectSddl(const std::wstring& userSid) {
  return L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + userSid + L")";
}

std::wstring CurrentUserSid() {
  TokenHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token.value)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LocalMemory<LPWSTR> text;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text.value)) return {};
  return text.value;
}

ObjectSecurity::ObjectSecurity() {
  const std::wstring user = CurrentUserSid();
  if (user.empty()) return;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(SharedObjectSddl(user).c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof(attributes_);
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

ObjectSecurity::~ObjectSecurity() {
  if (descriptor_) ::LocalFree(descriptor_);
}

}  // namespace kd::platform
