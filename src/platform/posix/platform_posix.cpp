// POSIX side of the platform layer: files, time, named objects, threads, shared memory,
// the module path and the operator question.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/operator_seam.h"
#include "platform/posix/posix_paths.h"

namespace kd::platform {

namespace posix {

std::string MapPath(const std::string& windowsPath) {
  const bool drive = windowsPath.size() >= 3 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                     windowsPath[1] == ':' && (windowsPath[2] == '\\' || windowsPath[2] == '/');
  if (!drive) return windowsPath;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
  std::string variable = "KD_DRIVE_";
  variable += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string root;
  if (const char* set = std::getenv(variable.c_str()); set && *set) {
    root = set;
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home && *home ? home : "/tmp") + "/.keldar/drive_" + letter;
  }
  std::string rest = windowsPath.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return root + rest;
}

std::string IpcDirectory() {
  const char* dir = std::getenv("KD_IPC_DIR");
  return dir && *dir ? dir : "/tmp";
}

namespace {
// A function a test puts in place of a part of the system; read as a copy, so that it is
// called outside the lock (it may hold its thread).
template <typename Function>
class TestSeam {
 public:
  void Set(Function function) {
    std::lock_guard<std::mutex> lock(lock_);
    function_ = std::move(function);
  }
  Function Get() {
    std::lock_guard<std::mutex> lock(lock_);
    return function_;
  }

 private:
  std::mutex lock_;
  Function function_;
};

TestSeam<OperatorFunction> g_operator;        // set by tests only
TestSeam<ThreadStartFunction> g_threadStart;  // set by tests only
TestSeam<EventResetFunction> g_eventReset;    // set by tests only
std::atomic<std::int32_t> g_answerWaitMs{0};  // set by tests only
}  // namespace

void SetOperator(OperatorFunction answer) { g_operator.Set(std::move(answer)); }
void SetAnswerWait(std::int32_t ms) { g_answerWaitMs.store(ms); }
void SetThreadStart(ThreadStartFunction start) { g_threadStart.Set(std::move(start)); }
void SetEventReset(EventResetFunction reset) { g_eventReset.Set(std::move(reset)); }

}  // namespace posix

namespace {

SysError FromErrno(int error) {
  switch (error) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

// The names of kernel objects of this process, with their kind, so that an event and a
// mutex cannot share a name (as on Windows, where the second gets ERROR_INVALID_HANDLE).
enum class ObjectKind { Event, Mutex };

struct NameEntry {
  ObjectKind kind;
  int users;
};

struct NameTable {
  std::mutex lock;
  std::map<std::string, NameEntry> entries;
};

NameTable& Names() {
  static NameTable table;
  return table;
}

// Claims a name for a kind; false when another kind holds it.
bool ClaimName(const std::string& name, ObjectKind kind, bool& existed) {
  NameTable& table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  auto [it, inserted] = table.entries.emplace(name, NameEntry{kind, 0});
  existed = !inserted;
  if (it->second.kind != kind) return false;
  ++it->second.users;
  return true;
}

// Gives a name back when its last object goes away.
void ReleaseName(const std::string& name) {
  NameTable& table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.entries.find(name);
  if (it != table.entries.end() && --it->second.users <= 0) table.entries.erase(it);
}

// Holds a claimed name for the life of one object.
struct NameHold {
  std::string name;
  explicit NameHold(std::string n) : name(std::move(n)) {}
  NameHold(const NameHold&) = delete;
  NameHold& operator=(const NameHold&) = delete;
  ~NameHold() { ReleaseName(name); }
};

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

}  // namespace

// ---------------------------------------------------------------- files
bool RemoveFile(const std::string& path) { return ::unlink(posix::MapPath(path).c_str()) == 0; }

bool AppendTextMode(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(posix::MapPath(path).c_str(), "a");
  if (!file) return false;
  std::string stored;
  stored.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') stored += '\r';  // what the C runtime's text mode does on Windows
    stored += c;
  }
  const bool written = std::fwrite(stored.data(), 1, stored.size(), file) == stored.size();
  return std::fclose(file) == 0 && written;
}

bool OverwriteFile(const std::string& path, std::string_view bytes) {
  const std::string target = posix::MapPath(path);
  const std::string fresh = target + ".new";
  std::FILE* file = std::fopen(fresh.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    ::unlink(fresh.c_str());
    return false;
  }
  return std::rename(fresh.c_str(), target.c_str()) == 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(posix::MapPath(path).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  return std::rename(posix::MapPath(from).c_str(), posix::MapPath(to).c_str()) == 0;
}

std::string LocalAppDataFolder() {
  const char* folder = std::getenv("LOCALAPPDATA");
  return folder && *folder ? folder : "C:";
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(posix::MapPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::size_t> ReadFileOnce(const std::string& path, std::span<std::uint8_t> buffer) {
  // Not blocking: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(posix::MapPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got < 0) return std::nullopt;
  return static_cast<std::size_t>(got);
}

// ---------------------------------------------------------------- time
void SleepMs(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int32_t AnswerWaitMs(std::int32_t standardMs) {
  const std::int32_t set = posix::g_answerWaitMs.load();
  return set > 0 && set < standardMs ? set : standardMs;
}

// ---------------------------------------------------------------- events
// Across processes: the signalled state is a word in a small file that every user maps,
// and a FIFO beside it wakes the waiters (a byte is written when the event becomes set,
// and drained when it is reset), so that poll(2) can wait on an event and a port at once.
namespace {

struct MappedFile {
  void* base = nullptr;
  std::size_t size = 0;
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (base) ::munmap(base, size);
  }
  // Maps size bytes of the file at path (created zeroed when missing); false on failure.
  bool Map(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && (static_cast<std::size_t>(info.st_size) >= bytes ||
                                                   ::ftruncate(fd, static_cast<off_t>(bytes)) == 0);
    void* mapped = sized ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED) return false;
    base = mapped;
    size = bytes;
    return true;
  }
};

constexpr std::size_t kMappedObjectBytes = 4096;

void Drain(int fd) {
  char sink[64];
  while (::read(fd, sink, sizeof(sink)) > 0) {}
}

}  // namespace

struct NamedEvent::Impl {
  explicit Impl(const std::string& name) : hold(name) {}
  NameHold hold;
  MappedFile state;
  int fifo = -1;
  std::atomic<std::uint32_t>& word() const { return *static_cast<std::atomic<std::uint32_t>*>(state.base); }
  ~Impl() {
    if (fifo >= 0) ::close(fifo);
  }
};

NamedEvent::NamedEvent() = default;
NamedEvent::NamedEvent(NamedEvent&&) noexcept = default;
NamedEvent& NamedEvent::operator=(NamedEvent&&) noexcept = default;
NamedEvent::~NamedEvent() = default;

NamedEvent NamedEvent::Create(const std::string& name, SysError& creationError) {
  NamedEvent event;
  bool existed = false;
  if (!ClaimName(name, ObjectKind::Event, existed)) {
    creationError = kErrorInvalidHandle;
    return event;
  }
  auto impl = std::make_unique<Impl>(name);
  const std::string base = posix::IpcDirectory() + "/kd-event-" + SafeFileName(name);
  if (::mkfifo((base + ".fifo").c_str(), 0666) != 0 && errno != EEXIST) {
    creationError = FromErrno(errno);
    return event;
  }
  impl->fifo = ::open((base + ".fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (impl->fifo < 0 || !impl->state.Map(base + ".state", kMappedObjectBytes)) {
    creationError = FromErrno(errno);
    return event;
  }
  creationError = existed ? kErrorAlreadyExists : kErrorSuccess;
  event.impl_ = std::move(impl);
  return event;
}

bool NamedEvent::valid() const { return impl_ != nullptr; }

bool NamedEvent::Wait(std::uint32_t milliseconds) const {
  if (!impl_) return false;
  const std::uint64_t deadline = MonotonicMs() + milliseconds;
  for (;;) {
    if (impl_->word().load(std::memory_order_acquire) != 0) return true;
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return false;
    pollfd ready{impl_->fifo, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(deadline - now)) > 0 && impl_->word().load(std::memory_order_acquire) == 0) {
      Drain(impl_->fifo);  // a wake-up left over from a set that a reset has undone
    }
  }
}

void NamedEvent::Set() const {
  if (!impl_) return;
  if (impl_->word().exchange(1, std::memory_order_acq_rel) == 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(impl_->fifo, &wake, 1);
  }
}

void NamedEvent::Reset() const {
  if (!impl_) return;
  if (const auto reset = posix::g_eventReset.Get()) reset();  // called outside the lock: it may hold the thread
  impl_->word().exchange(0, std::memory_order_acq_rel);       // a later look sees what the setter did first
  Drain(impl_->fifo);
}

std::intptr_t NamedEvent::WaitHandle() const { return impl_ ? impl_->fifo : -1; }

// ---------------------------------------------------------------- mutexes
// A robust, process-shared, recursive pthread mutex in a small file that every user
// maps: a process that dies holding it leaves it to the next locker as abandoned.
namespace {

struct SharedMutexArea {
  std::atomic<std::uint32_t> state;  // 0 fresh, 1 being initialised, 2 ready
  pthread_mutex_t mutex;
};

void InitialiseOnce(SharedMutexArea& area) {
  std::uint32_t expected = 0;
  if (area.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(&area.mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    area.state.store(2, std::memory_order_release);
  }
  while (area.state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

LockResult FromLockAnswer(int answer, pthread_mutex_t& mutex) {
  if (answer == 0) return LockResult::Acquired;
  if (answer == EOWNERDEAD) {
    ::pthread_mutex_consistent(&mutex);
    return LockResult::Abandoned;
  }
  return LockResult::TimedOut;
}

}  // namespace

struct NamedMutex::Impl {
  explicit Impl(const std::string& name) : hold(name) {}
  NameHold hold;
  MappedFile file;
  SharedMutexArea& area() const { return *static_cast<SharedMutexArea*>(file.base); }
};

NamedMutex::NamedMutex() = default;
NamedMutex::NamedMutex(NamedMutex&&) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&&) noexcept = default;
NamedMutex::~NamedMutex() = default;

NamedMutex NamedMutex::Create(const std::string& name, SysError& creationError) {
  NamedMutex mutex;
  bool existed = false;
  if (!ClaimName(name, ObjectKind::Mutex, existed)) {
    creationError = kErrorInvalidHandle;
    return mutex;
  }
  auto impl = std::make_unique<Impl>(name);
  static_assert(sizeof(SharedMutexArea) <= kMappedObjectBytes);
  if (!impl->file.Map(posix::IpcDirectory() + "/kd-mutex-" + SafeFileName(name), kMappedObjectBytes)) {
    creationError = FromErrno(errno);
    return mutex;
  }
  InitialiseOnce(impl->area());
  creationError = existed ? kErrorAlreadyExists : kErrorSuccess;
  mutex.impl_ = std::move(impl);
  return mutex;
}

bool NamedMutex::valid() const { return impl_ != nullptr; }

void NamedMutex::Lock() const {
  if (!impl_) return;
  int answer = 0;
  while ((answer = ::pthread_mutex_lock(&impl_->area().mutex)) == EINTR) {}
  FromLockAnswer(answer, impl_->area().mutex);
}

LockResult NamedMutex::LockFor(std::uint32_t milliseconds) const {
  if (!impl_) return LockResult::Acquired;
  pthread_mutex_t& mutex = impl_->area().mutex;
  // A free (or abandoned) mutex is taken at once; only a held one is waited for.
  const int tried = ::pthread_mutex_trylock(&mutex);
  if (tried != EBUSY || milliseconds == 0) return FromLockAnswer(tried, mutex);
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += static_cast<time_t>(milliseconds / 1000);
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  return FromLockAnswer(::pthread_mutex_timedlock(&mutex, &until), mutex);
}

void NamedMutex::Unlock() const {
  if (impl_) ::pthread_mutex_unlock(&impl_->area().mutex);
}

// ---------------------------------------------------------------- processes
namespace {

// The state letter of /proc/<pid>[/task/<tid>]/stat; a process that has ended (or is
// only a zombie waiting for its parent) is not alive.
bool StatAlive(const std::string& statPath) {
  std::FILE* file = std::fopen(statPath.c_str(), "r");
  if (!file) return false;
  char line[512] = {};
  const std::size_t got = std::fread(line, 1, sizeof(line) - 1, file);
  std::fclose(file);
  const char* close = std::strrchr(line, ')');
  if (got == 0 || !close || close[1] != ' ') return false;
  return close[2] != 'Z' && close[2] != 'X' && close[2] != 'x';
}

}  // namespace

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }
std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

void AtNormalExit(void (*fn)()) { std::atexit(fn); }

bool ProcessAlive(std::uint32_t processId) {
  return processId != 0 && StatAlive("/proc/" + std::to_string(processId) + "/stat");
}

bool ThreadAlive(std::uint32_t processId, std::uint32_t threadId) {
  return processId != 0 && threadId != 0 &&
         StatAlive("/proc/" + std::to_string(processId) + "/task/" + std::to_string(threadId) + "/stat");
}

// ---------------------------------------------------------------- threads
namespace {

class PosixThread final : public Thread {
 public:
  explicit PosixThread(std::function<void()> body) : body_(std::move(body)) {}
  ~PosixThread() override { Join(); }
  void Resume() override {
    if (!thread_.joinable() && body_) thread_ = std::thread(std::move(body_));
  }
  void Join() override {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  void Detach() override {
    if (thread_.joinable()) thread_.detach();
  }
  bool IsCurrent() const override { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::function<void()> body_;
  std::thread thread_;
};

}  // namespace

// Priorities are not applied on this side (Wine records them without applying them too).
std::unique_ptr<Thread> Thread::CreateSuspended(std::function<void()> body, bool /*aboveNormal*/) {
  if (const auto start = posix::g_threadStart.Get(); start && !start())
    return nullptr;  // called outside the lock: it may stall
  return std::make_unique<PosixThread>(std::move(body));
}

// ---------------------------------------------------------------- shared memory
namespace {

// Header in front of the caller's area: 0 fresh, 1 being initialised, 2 ready.
struct alignas(64) AreaHeader {
  std::atomic<std::uint32_t> state;
};

// The object of an area is named by $KD_SHM_NAME (default /kd-r310-shared), a dash and
// the area's name.
void* MapSharedArea(const std::string& areaName, std::size_t size) {
  const char* configured = std::getenv("KD_SHM_NAME");
  const std::string name = std::string(configured && *configured ? configured : "/kd-r310-shared") + "-" + areaName;
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  const std::size_t total = sizeof(AreaHeader) + size;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (static_cast<std::size_t>(info.st_size) < total && ::ftruncate(fd, total) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return base == MAP_FAILED ? nullptr : base;
}

}  // namespace

void* SharedArea(const std::string& name, std::size_t size, const std::function<void(void*)>& initFirst) {
  // The areas of this process, mapped once each and kept for its life.
  static std::mutex lock;
  static std::map<std::string, void*> mapped;
  void* base = nullptr;
  {
    const std::lock_guard<std::mutex> guard(lock);
    auto found = mapped.find(name);
    if (found == mapped.end()) found = mapped.emplace(name, MapSharedArea(name, size)).first;
    base = found->second;
  }
  if (!base) return nullptr;
  auto* header = static_cast<AreaHeader*>(base);
  void* area = static_cast<char*>(base) + sizeof(AreaHeader);
  std::uint32_t expected = 0;
  if (header->state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    initFirst(area);
    header->state.store(2, std::memory_order_release);
  }
  // A first user that was stopped or died while it initialised the area leaves it
  // unfinished: it is not waited for beyond the bound, and not used.
  const std::uint64_t deadline = MonotonicMs() + kSharedAreaInitWaitMs;
  while (header->state.load(std::memory_order_acquire) != 2) {
    if (MonotonicMs() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return area;
}

// ---------------------------------------------------------------- the operator
// Tests answer through SetOperator; otherwise KD_OPERATOR_ANSWERS (one letter Y or N per
// question, in order) answers; a question with no answer counts as No.
Answer AskYesNo(const std::string& text, const std::string& caption) {
  if (const auto answer = posix::g_operator.Get()) return answer(text, caption);
  static std::atomic<std::size_t> asked{0};
  const char* answers = std::getenv("KD_OPERATOR_ANSWERS");
  const std::size_t index = asked.fetch_add(1);
  if (answers && index < std::strlen(answers))
    return (answers[index] == 'Y' || answers[index] == 'y') ? Answer::Yes : Answer::No;
  return Answer::No;
}

// ---------------------------------------------------------------- the module file
std::string ModuleShortPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleShortPath), &info) != 0 && info.dli_fname) return info.dli_fname;
  return {};
}

}  // namespace kd::platform
