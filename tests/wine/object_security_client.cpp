// The named objects that the processes sharing a port open (events, mutexes, the shared
// area; the area's lock lives only while an area is opened) carry an explicit descriptor: a protected DACL with three
// entries, for the user the process runs as, SYSTEM and the Administrators. Each is made through the platform layer
// here, its descriptor read back by name, and a second process opens and uses each one.
#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client_support.h"
#include "platform/platform.h"

namespace {

using client::Check;

// The shared area's objects are named so by the platform layer.
constexpr char kAreaPrefix[] = "KD-R310 SHARED AREA ";
// The fill value of the test's area. Child looks for two adjacent bytes of it, since it does not
// know at which offset the area starts.
constexpr unsigned char kAreaMark = 0x5A;

// Parent and child build the same names from the same tag, so no handle has to be passed between
// them. The area name is kept without kAreaPrefix: SharedArea takes it bare, while
// OpenFileMappingA needs the prefix put in front.
struct Names {
  std::string event, mutex, area;
  explicit Names(const std::string& tag)
      : event("KD-TEST SECURITY EVENT " + tag), mutex("KD-TEST SECURITY MUTEX " + tag), area("TEST-SECURITY-" + tag) {}
};

// Closes its handle at the end of the scope. Null is accepted, as the Open functions return it on
// failure, and copying is barred because two owners would close the same handle twice.
class Owned {
 public:
  explicit Owned(HANDLE h) : h_(h) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (h_) ::CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The buffer stays at the maximum SID size, which does no harm because a SID records its own
// length. An empty result means failure, and CheckDescriptor counts it as a mismatch.
std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  return sid;
}

std::vector<unsigned char> CurrentUser() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const Owned token(raw);
  // The first call passes no buffer and is expected to fail; it serves only to learn the size
  // needed. If the size stays zero, the result is empty.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  // The SID pointer leads into the buffer, so the bytes are copied out before the buffer goes.
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  return std::vector<unsigned char>(static_cast<unsigned char*>(sid),
                                    static_cast<unsigned char*>(sid) + ::GetLengthSid(sid));
}

// The object's DACL read back: protected, and exactly the three entries that allow access.
void CheckDescriptor(const std::string& what, HANDLE object) {
  // Points into the descriptor and is not freed by itself, so the descriptor may be released only
  // after the last entry has been read.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
  Check(what + ": its descriptor reads back", read == ERROR_SUCCESS && dacl != nullptr,
        "error " + std::to_string(read));
  if (read != ERROR_SUCCESS || !dacl) return;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A protected DACL takes no inheritable entries from a parent object.
  Check(what + ": its DACL is protected", (control & SE_DACL_PROTECTED) != 0);
  // The order counts: entry i of the DACL is compared with element i here, so the same three
  // accounts in another order fail.
  const std::vector<std::vector<unsigned char>> admitted = {WellKnown(WinLocalSystemSid),
                                                            WellKnown(WinBuiltinAdministratorsSid), CurrentUser()};
  Check(what + ": three entries", dacl->AceCount == admitted.size(), std::to_string(dacl->AceCount));
  // Both bounds are needed: a fourth entry fails the count above but must not index past the
  // expected list.
  for (DWORD i = 0; i < dacl->AceCount && i < admitted.size(); ++i) {
    void* entry = nullptr;
    ::GetAce(dacl, i, &entry);
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    const bool allowed = ace && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE;
    // The SID is stored inline in the entry, starting at SidStart. The entry type is tested first,
    // because this layout holds only for the matching kind of entry.
    const bool who = allowed && !admitted[i].empty() &&
                     ::EqualSid(const_cast<DWORD*>(&ace->SidStart), const_cast<unsigned char*>(admitted[i].data()));
    Check(what + ": entry " + std::to_string(i) + " allows SYSTEM, Administrators, the user in turn", who);
  }
  ::LocalFree(descriptor);
}

// The second process: opens each object by name and uses it.
int Child(const std::string& tag) {
  const Names names(tag);
  // The child only opens and never creates, so a missing object or a refused access leaves a null
  // handle and ends in code 2. Each later step has its own code, which tells the parent where it
  // stopped.
  const Owned event(::OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, names.event.c_str()));
  const Owned mutex(::OpenMutexA(MUTEX_MODIFY_STATE | SYNCHRONIZE, FALSE, names.mutex.c_str()));
  const Owned mapping(::OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (kAreaPrefix + names.area).c_str()));
  if (!event.get() || !mutex.get() || !mapping.get()) return 2;
  if (::WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0 || !::ReleaseMutex(mutex.get())) return 3;
  void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!view) return 4;
  // The area follows the platform layer's header; its mark is somewhere in the first page.
  const auto* bytes = static_cast<const unsigned char*>(view);
  bool marked = false;
  for (std::size_t i = 0; i < 4096 && !marked; ++i) marked = bytes[i] == kAreaMark && bytes[i + 1] == kAreaMark;
  ::UnmapViewOfFile(view);
  if (!marked) return 5;
  // Signalled last, so the parent sees the event set only after the mutex and the area have
  // passed.
  return ::SetEvent(event.get()) ? 0 : 6;
}

// Zero to 6 come from Child; the negative values are made here: -1 when the process did not start,
// -2 when it did not end within 30 seconds.
int RunChild(const std::string& tag) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The quotes keep a path with spaces together as one argument. The tag is widened character by
  // character, which suits the decimal process id that main passes: 1234 gives the arguments child
  // and 1234.
  std::wstring command = L"\"" + std::wstring(self) + L"\" child " + std::wstring(tag.begin(), tag.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to its command line, so it gets the string's own writable buffer.
  if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  const Owned thread(process.hThread);
  const Owned child(process.hProcess);
  if (::WaitForSingleObject(child.get(), 30000) != WAIT_OBJECT_0) return -2;
  DWORD code = 0;
  ::GetExitCodeProcess(child.get(), &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "child") == 0) return Child(argv[2]);
  // The process id keeps the object names of runs that overlap apart.
  const std::string tag = std::to_string(::GetCurrentProcessId());
  const Names names(tag);
  kd::platform::SysError error = 0;
  const kd::platform::NamedEvent event = kd::platform::NamedEvent::Create(names.event, error);
  Check("the event is made", event.valid() && error == ERROR_SUCCESS, std::to_string(error));
  const kd::platform::NamedMutex mutex = kd::platform::NamedMutex::Create(names.mutex, error);
  Check("the mutex is made", mutex.valid() && error == ERROR_SUCCESS, std::to_string(error));
  void* area = kd::platform::SharedArea(names.area, 64, [](void* fresh) { std::memset(fresh, kAreaMark, 64); });
  Check("the shared area is made", area != nullptr);

  // READ_CONTROL is the right needed to read a DACL, and these handles ask for nothing more.
  const Owned eventRead(::OpenEventA(READ_CONTROL, FALSE, names.event.c_str()));
  const Owned mutexRead(::OpenMutexA(READ_CONTROL, FALSE, names.mutex.c_str()));
  const Owned mappingRead(::OpenFileMappingA(READ_CONTROL, FALSE, (kAreaPrefix + names.area).c_str()));
  CheckDescriptor("the event", eventRead.get());
  CheckDescriptor("the mutex", mutexRead.get());
  CheckDescriptor("the shared area", mappingRead.get());

  // The event, mutex and area made above must still be held here, since a named kernel object
  // disappears with its last handle and the child could not open it.
  const int child = RunChild(tag);
  Check("another process opens and uses each of them", child == 0, "exit code " + std::to_string(child));
  // A child that returned 0 has already set the event, so a wait of zero is enough.
  Check("its signal arrives here", event.Wait(0));
  return client::Report();
}
