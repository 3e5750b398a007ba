// Win32 side of the platform layer: files, time, named objects, threads, the shared
// area, the module path and the operator question.
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/win32/object_security.h"

namespace kd::platform {

// ---------------------------------------------------------------- files
bool RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool AppendTextMode(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "a");  // the C runtime's text mode: LF is stored as CR LF
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

bool OverwriteFile(const std::string& path, std::string_view bytes) {
  const std::string fresh = path + ".new";
  HANDLE file = ::CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || written != bytes.size()) {
    ::DeleteFileA(fresh.c_str());
    return false;
  }
  return ::MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string LocalAppDataFolder() {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = ::GetEnvironmentVariableA("LOCALAPPDATA", folder, sizeof folder);
  if (length == 0 || length > MAX_PATH) return "C:";
  return std::string(folder, length);
}

std::optional<std::size_t> ReadFileOnce(const std::string& path, std::span<std::uint8_t> buffer) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  if (::GetFileType(file) != FILE_TYPE_DISK) {  // a device, pipe or console: a read could wait for ever
    ::CloseHandle(file);
    return std::nullopt;
  }
  DWORD got = 0;
  const BOOL ok = ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  return static_cast<std::size_t>(got);
}

// A device name (COM3, CON, NUL), a pipe or a console is opened without any access, only
// to ask its type; nothing is read from it.
bool IsRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(file);
  ::CloseHandle(file);
  return type == FILE_TYPE_DISK;
}

// ---------------------------------------------------------------- time
void SleepMs(std::uint32_t milliseconds) { ::Sleep(milliseconds); }
std::uint64_t MonotonicMs() { return ::GetTickCount64(); }
std::int32_t AnswerWaitMs(std::int32_t standardMs) { return standardMs; }

// ---------------------------------------------------------------- named objects
namespace {

struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value) ::CloseHandle(value);
  }
};

}  // namespace

struct NamedEvent::Impl {
  Handle handle;
};

NamedEvent::NamedEvent() = default;
NamedEvent::NamedEvent(NamedEvent&&) noexcept = default;
NamedEvent& NamedEvent::operator=(NamedEvent&&) noexcept = default;
NamedEvent::~NamedEvent() = default;

NamedEvent NamedEvent::Create(const std::string& name, SysError& creationError) {
  NamedEvent event;
  ObjectSecurity security;
  HANDLE handle = ::CreateEventA(security.attributes(), TRUE, FALSE, name.c_str());
  creationError = ::GetLastError();
  if (handle) {
    event.impl_ = std::make_unique<Impl>();
    event.impl_->handle.value = handle;
  }
  return event;
}

bool NamedEvent::valid() const { return impl_ != nullptr; }

bool NamedEvent::Wait(std::uint32_t milliseconds) const {
  return impl_ && ::WaitForSingleObject(impl_->handle.value, milliseconds) == WAIT_OBJECT_0;
}

void NamedEvent::Set() const {
  if (impl_) ::SetEvent(impl_->handle.value);
}

void NamedEvent::Reset() const {
  if (impl_) ::ResetEvent(impl_->handle.value);
}

std::intptr_t NamedEvent::WaitHandle() const {
  return impl_ ? reinterpret_cast<std::intptr_t>(impl_->handle.value) : -1;
}

struct NamedMutex::Impl {
  Handle handle;
};

NamedMutex::NamedMutex() = default;
NamedMutex::NamedMutex(NamedMutex&&) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&&) noexcept = default;
NamedMutex::~NamedMutex() = default;

NamedMutex NamedMutex::Create(const std::string& name, SysError& creationError) {
  NamedMutex mutex;
  ObjectSecurity security;
  HANDLE handle = ::CreateMutexA(security.attributes(), FALSE, name.c_str());
  creationError = ::GetLastError();
  if (handle) {
    mutex.impl_ = std::make_unique<Impl>();
    mutex.impl_->handle.value = handle;
  }
  return mutex;
}

bool NamedMutex::valid() const { return impl_ != nullptr; }

void NamedMutex::Lock() const {
  if (impl_) ::WaitForSingleObject(impl_->handle.value, INFINITE);  // an abandoned mutex is still ours
}

LockResult NamedMutex::LockFor(std::uint32_t milliseconds) const {
  if (!impl_) return LockResult::Acquired;
  switch (::WaitForSingleObject(impl_->handle.value, milliseconds)) {
    case WAIT_OBJECT_0: return LockResult::Acquired;
    case WAIT_ABANDONED: return LockResult::Abandoned;
    default: return LockResult::TimedOut;
  }
}

void NamedMutex::Unlock() const {
  if (impl_) ::ReleaseMutex(impl_->handle.value);
}

// ---------------------------------------------------------------- processes
std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }
std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

namespace {

// A process or thread that can be opened is alive until its handle is signalled; one
// that cannot be opened for lack of rights still exists.
bool Running(HANDLE handle) {
  if (!handle) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return running;
}

}  // namespace

void AtNormalExit(void (* /*fn*/)()) {}

bool ProcessAlive(std::uint32_t processId) {
  return processId != 0 && Running(::OpenProcess(SYNCHRONIZE, FALSE, processId));
}

bool ThreadAlive(std::uint32_t processId, std::uint32_t threadId) {
  return ProcessAlive(processId) && threadId != 0 && Running(::OpenThread(SYNCHRONIZE, FALSE, threadId));
}

// ---------------------------------------------------------------- threads
namespace {

class Win32Thread final : public Thread {
 public:
  explicit Win32Thread(std::function<void()> body) : body_(std::make_unique<Body>(std::move(body))) {}
  ~Win32Thread() override {
    if (handle_ && resumed_ && !detached_ && !IsCurrent()) ::WaitForSingleObject(handle_, INFINITE);
    if (handle_ && !resumed_) {
      // Never resumed, so it ran none of its body: it ends here, and its body with it.
      ::TerminateThread(handle_, 0);
    }
    if (handle_) ::CloseHandle(handle_);
  }
  bool Start(bool aboveNormal) {
    handle_ = ::CreateThread(nullptr, 0, &Win32Thread::Run, body_.get(), CREATE_SUSPENDED, &id_);
    if (!handle_) return false;
    if (aboveNormal) ::SetThreadPriority(handle_, THREAD_PRIORITY_ABOVE_NORMAL);
    return true;
  }
  void Resume() override {
    if (handle_ && !resumed_) {
      resumed_ = true;
      // From here the thread owns its body: a detached owner may go away before it runs.
      static_cast<void>(body_.release());
      ::ResumeThread(handle_);
    }
  }
  void Join() override {
    if (handle_ && resumed_ && !IsCurrent()) ::WaitForSingleObject(handle_, INFINITE);
  }
  void Detach() override { detached_ = true; }
  bool IsCurrent() const override { return id_ == ::GetCurrentThreadId(); }

 private:
  using Body = std::function<void()>;
  static DWORD WINAPI Run(void* param) {
    const std::unique_ptr<Body> body(static_cast<Body*>(param));
    (*body)();
    return 0;
  }
  std::unique_ptr<Body> body_;  // until the thread is resumed
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
  bool resumed_ = false;
  bool detached_ = false;
};

}  // namespace

std::unique_ptr<Thread> Thread::CreateSuspended(std::function<void()> body, bool aboveNormal) {
  auto thread = std::make_unique<Win32Thread>(std::move(body));
  if (!thread->Start(aboveNormal)) return nullptr;
  return thread;
}

// ---------------------------------------------------------------- the shared area
namespace {

// One named mapping on the paging file. The 32- and the 64-bit module reach it by the
// same name, so that processes of both word sizes share it; it lives while any process
// holds it and starts zeroed when the first one creates it. Its size and its layout
// (a header, then the area) are the same for both word sizes.
// The mapping of an area is named by this prefix and the area's name.
constexpr char kSharedAreaName[] = "KD-R310 SHARED AREA ";
// Held while the mapping is created or opened and, the first time, initialised.
constexpr char kSharedAreaLockName[] = "KD-R310 SHARED AREA LOCK ";
constexpr std::size_t kSharedAreaBytes = 16384;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::uint32_t kAreaReady = 1;  // the header's first word; 0 in a fresh mapping

struct Header {
  std::uint32_t state;
};

// This process's hold on the mapping, kept until the module unloads.
class SharedMapping {
 public:
  SharedMapping() = default;
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;
  ~SharedMapping() {
    if (view_) ::UnmapViewOfFile(view_);
  }
  // Creates or opens the mapping under the lock, and initialises a fresh one. Null when
  // no mapping can be had.
  unsigned char* Open(const std::string& name, const std::function<void(void*)>& initFirst) {
    ObjectSecurity security;
    Handle lock(::CreateMutexA(security.attributes(), FALSE, (kSharedAreaLockName + name).c_str()));
    if (!lock.value) return nullptr;
    // An abandoned lock is ours as well. One that a stopped process holds is not waited
    // for beyond the bound: the area is used only when it is initialised already.
    const DWORD waited = ::WaitForSingleObject(lock.value, kSharedAreaInitWaitMs);
    if (waited == WAIT_TIMEOUT) return MapInitialised(name);
    unsigned char* area = MapAndInitialise(name, initFirst);
    ::ReleaseMutex(lock.value);
    return area;
  }

 private:
  unsigned char* MapInitialised(const std::string& name) {
    unsigned char* area = MapAndInitialise(name, [](void*) {});
    if (!area || static_cast<Header*>(view_)->state != kAreaReady) return nullptr;
    return area;
  }

  unsigned char* MapAndInitialise(const std::string& name, const std::function<void(void*)>& initFirst) {
    ObjectSecurity security;
    mapping_.value =
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, security.attributes(), PAGE_READWRITE, 0,
                             static_cast<DWORD>(kHeaderBytes + kSharedAreaBytes), (kSharedAreaName + name).c_str());
    if (!mapping_.value) return nullptr;
    view_ = ::MapViewOfFile(mapping_.value, FILE_MAP_ALL_ACCESS, 0, 0, kHeaderBytes + kSharedAreaBytes);
    if (!view_) return nullptr;
    auto* header = static_cast<Header*>(view_);
    unsigned char* area = static_cast<unsigned char*>(view_) + kHeaderBytes;
    if (header->state != kAreaReady) {
      initFirst(area);
      header->state = kAreaReady;
    }
    return area;
  }

 public:
  unsigned char* area() const { return view_ ? static_cast<unsigned char*>(view_) + kHeaderBytes : nullptr; }

 private:
  Handle mapping_;
  void* view_ = nullptr;
};

}  // namespace

void* SharedArea(const std::string& name, std::size_t size, const std::function<void(void*)>& initFirst) {
  if (size > kSharedAreaBytes) return nullptr;
  // The mappings of this process, kept until the module unloads.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<SharedMapping>> mappings;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = mappings.find(name);
  if (found == mappings.end()) {
    auto mapping = std::make_unique<SharedMapping>();
    if (!mapping->Open(name, initFirst)) return nullptr;
    found = mappings.emplace(name, std::move(mapping)).first;
  }
  return found->second->area();
}

// ---------------------------------------------------------------- the operator
Answer AskYesNo(const std::string& text, const std::string& caption) {
  return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES ? Answer::Yes : Answer::No;
}

// ---------------------------------------------------------------- the module file
std::string ModuleShortPath() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ModuleShortPath), &module)) {
    return {};
  }
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  char shortPath[MAX_PATH] = {};
  const DWORD shortLength = ::GetShortPathNameA(path, shortPath, MAX_PATH);
  return shortLength > 0 && shortLength < MAX_PATH ? std::string(shortPath) : std::string(path);
}

}  // namespace kd::platform
