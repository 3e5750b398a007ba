// The security of the named objects that the processes sharing a port open (its events,
// mutexes and shared memory): an explicit descriptor that admits the user the process
// runs as, SYSTEM and the Administrators, and nobody else, instead of whatever default
// the creating process's token happens to give.
#pragma once

#include <windows.h>

#include <string>

namespace kd::platform {

// The descriptor as SDDL for a user's SID (S-1-5-...): a protected DACL with full access
// for that user, SYSTEM (SY) and the Administrators (BA).
std::wstring SharedObjectSddl(const std::wstring& userSid);

// The SID of the user the process runs as, as text; empty when it cannot be read.
std::wstring CurrentUserSid();

// The descriptor built for the current user, held for the holder's life (freed with
// LocalFree). attributes() is what a Create... function takes: null when no descriptor
// could be built, so that the object still gets the system's default rather than none.
class ObjectSecurity {
 public:
  ObjectSecurity();
  ObjectSecurity(const ObjectSecurity&) = delete;
  ObjectSecurity& operator=(const ObjectSecurity&) = delete;
  ~ObjectSecurity();
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace kd::platform
