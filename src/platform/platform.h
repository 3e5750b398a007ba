// The one seam between the service objects and the operating system.
//
// Everything above this header is portable C++. Each service is declared here once and
// implemented twice: src/platform/win32 (the real Win32 API, the product) and
// src/platform/posix (Linux, for fast tests, sanitizers and fuzzers). Error results are
// Win32 system error codes on both sides; the POSIX side maps errno onto them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kd::platform {

// ---------------------------------------------------------------- errors
using SysError = std::uint32_t;  // 0 means success
inline constexpr SysError kErrorSuccess = 0;
inline constexpr SysError kErrorFileNotFound = 2;
inline constexpr SysError kErrorPathNotFound = 3;
inline constexpr SysError kErrorAccessDenied = 5;
inline constexpr SysError kErrorInvalidHandle = 6;
inline constexpr SysError kErrorNotEnoughMemory = 8;
inline constexpr SysError kErrorInvalidParameter = 87;
inline constexpr SysError kErrorMoreData = 234;
inline constexpr SysError kErrorAlreadyExists = 183;
inline constexpr SysError kErrorGenFailure = 31;

// ---------------------------------------------------------------- files
// Removes a file; false when it could not be removed (missing, locked).
bool RemoveFile(const std::string& path);

// Appends text to a file opened in the C runtime's text mode ("a"), creating the file
// but never its folder. In text mode every LF is stored as CR LF, on both sides.
// False when the file could not be opened or written.
bool AppendTextMode(const std::string& path, std::string_view text);

// Opens an existing file for reading (others may read it too) and reads it once, at
// most buffer.size() bytes. nullopt when it cannot be opened or is no regular file on
// disk; otherwise the count read.
std::optional<std::size_t> ReadFileOnce(const std::string& path, std::span<std::uint8_t> buffer);

// Replaces the whole content of a file with bytes as they are (no text mode): written to
// a file of its own beside it first and then renamed over it, so that a reader sees the
// old content or the new, never a mixture. False when it could not be written.
bool OverwriteFile(const std::string& path, std::string_view bytes);

// Size in bytes of an existing file; nullopt when it cannot be read.
std::optional<std::uint64_t> FileSize(const std::string& path);

// Renames a file, replacing a file of the new name. False when it could not be moved.
bool MoveFileReplacing(const std::string& from, const std::string& to);

// The folder of the user's local application data (on Windows %LOCALAPPDATA%, the same
// for 32- and 64-bit processes; on POSIX $LOCALAPPDATA, else drive C's root).
std::string LocalAppDataFolder();

// True when path names an existing regular file on disk: not a folder, and not a device,
// pipe or console, whose reads could wait for ever. Reads nothing from it.
bool IsRegularFile(const std::string& path);

// ---------------------------------------------------------------- time
void SleepMs(std::uint32_t milliseconds);
std::uint64_t MonotonicMs();
// The bound of a wait for a device that may never answer: standardMs, unless the test
// seam of this platform has set a shorter one (host tests of a silent printer).
std::int32_t AnswerWaitMs(std::int32_t standardMs);

// ---------------------------------------------------------------- named kernel objects
// A named manual-reset event, created not signalled or opened when it exists. Events of
// one name are one event for every process of the system (on POSIX: every process that
// uses the same KD_IPC_DIR), so a thread of one process can wake a thread of another.
class NamedEvent {
 public:
  // creationError receives the system's answer to the creation: 0, kErrorAlreadyExists
  // (an event of that name existed), kErrorInvalidHandle (another kind of object holds
  // the name) or another code. The returned event is valid() only when a handle was had.
  static NamedEvent Create(const std::string& name, SysError& creationError);
  NamedEvent();
  NamedEvent(NamedEvent&&) noexcept;
  NamedEvent& operator=(NamedEvent&&) noexcept;
  ~NamedEvent();
  bool valid() const;
  // Waits until signalled or the time-out passes; true when signalled. Returns false at
  // once without a handle.
  bool Wait(std::uint32_t milliseconds) const;
  void Set() const;
  void Reset() const;
  // What a wait of the platform layer combines with other waits (a descriptor that turns
  // readable when the event is set on POSIX, the event's HANDLE on Win32); -1 without one.
  std::intptr_t WaitHandle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class LockResult { Acquired, Abandoned, TimedOut };

// A named mutex shared by every process of the system (on POSIX: every process that
// uses the same KD_IPC_DIR). It is recursive for its holding thread, and a process that
// dies holding it leaves it abandoned: the next locker gets it with LockResult::Abandoned.
class NamedMutex {
 public:
  static NamedMutex Create(const std::string& name, SysError& creationError);
  NamedMutex();
  NamedMutex(NamedMutex&&) noexcept;
  NamedMutex& operator=(NamedMutex&&) noexcept;
  ~NamedMutex();
  bool valid() const;
  void Lock() const;
  // Waits at most the given time (0: only tries). Without a handle: Acquired at once.
  LockResult LockFor(std::uint32_t milliseconds) const;
  void Unlock() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- processes
std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();
// False once the process (or that thread of it) has ended; a process id of 0 is never alive.
bool ProcessAlive(std::uint32_t processId);
bool ThreadAlive(std::uint32_t processId, std::uint32_t threadId);
// Runs fn when the process ends normally (a return from main, exit()) while its other
// threads still run, before the statics constructed so far are destroyed. On Windows
// nothing is registered: the module's detach does that work once the system has ended
// the other threads.
void AtNormalExit(void (*fn)());

// ---------------------------------------------------------------- threads
// A worker thread created suspended, optionally above normal priority, started by Resume.
// The destructor waits for a resumed thread to end; Detach lets it run on alone.
class Thread {
 public:
  static std::unique_ptr<Thread> CreateSuspended(std::function<void()> body, bool aboveNormal);
  virtual ~Thread() = default;
  virtual void Resume() = 0;
  virtual void Join() = 0;
  virtual void Detach() = 0;
  virtual bool IsCurrent() const = 0;
};

// ---------------------------------------------------------------- registry
enum class RegRoot { LocalMachine, ClassesRoot };
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// Registry views. On 64-bit Windows, 32-bit programs have a copy of their own of
// HKLM\SOFTWARE and of HKCR\CLSID (kept under WOW6432Node keys); all other keys, the
// ProgID keys under HKCR among them, are one for both word sizes. Each module works in
// the view of its own word size; on 32-bit Windows there is one view and the choice of
// view changes nothing.
enum class RegView { Bits32, Bits64 };
inline constexpr RegView kModuleView = sizeof(void*) == 8 ? RegView::Bits64 : RegView::Bits32;
inline constexpr RegView kOtherView = sizeof(void*) == 8 ? RegView::Bits32 : RegView::Bits64;

// One open registry key, closed by the destructor.
class RegKey {
 public:
  RegKey();
  RegKey(RegKey&&) noexcept;
  RegKey& operator=(RegKey&&) noexcept;
  ~RegKey();
  // Opens root\path in a view; returns the registry status (0 success). On failure the
  // key is closed.
  long Open(RegRoot root, const std::string& path, std::uint32_t access, RegView view = kModuleView);
  bool is_open() const;
  void Close();
  // Type and data size of a value, without its data.
  long QueryInfo(const std::string& valueName, std::uint32_t& type, std::uint32_t& size) const;
  // Reads the data into buffer; size is in: the buffer size, out: the bytes stored.
  long ReadData(const std::string& valueName, std::uint8_t* buffer, std::uint32_t& size) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Registry writes that registration needs (under any root; the module uses ClassesRoot).
// Writes and deletions are made in the module's own view.
bool RegKeyExists(RegRoot root, const std::string& path, RegView view = kModuleView);
long RegSetDefault(RegRoot root, const std::string& path, const std::string& value);
long RegDeleteKeyOnly(RegRoot root, const std::string& path);
// Number of subkeys of a key; negative when the key cannot be opened.
long RegSubkeyCount(RegRoot root, const std::string& path);
// Default value of a key as text; nullopt when it has none.
std::optional<std::string> RegGetDefault(RegRoot root, const std::string& path, RegView view = kModuleView);

// ---------------------------------------------------------------- shared memory
// The memory area of the given name that every process using the module reaches, of
// either word size (a named file mapping on Win32, a named POSIX shared-memory object
// elsewhere); name is made of letters, digits, '-' and '_'. The area starts zeroed; the
// first user of a fresh area runs initFirst on it before anybody else sees it. Each name
// is mapped once per process, and the pointer stays valid while the module is loaded.
// nullptr when no area can be had, and when a first user that was stopped or died while
// it initialised the area (or held the lock of that) has not finished within
// kSharedAreaInitWaitMs. What is kept in it must have the same layout in 32- and 64-bit
// builds.
inline constexpr std::uint32_t kSharedAreaInitWaitMs = 2000;
void* SharedArea(const std::string& name, std::size_t size, const std::function<void(void*)>& initFirst);

// ---------------------------------------------------------------- serial ports
inline constexpr std::uint32_t kModemCts = 0x10;    // modem-status bit: clear to send
inline constexpr std::uint32_t kModemLines = 0xF0;  // CTS, DSR, RING, RLSD
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;
inline constexpr std::uint32_t kModemLookMs = 10;

struct SerialTimeouts {
  std::uint32_t readInterval;
  std::uint32_t readTotalMultiplier;
  std::uint32_t readTotalConstant;
  std::uint32_t writeTotalMultiplier;
  std::uint32_t writeTotalConstant;
};

// An open serial port, closed by the destructor. Every operation returns a system error
// code, 0 on success.
class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  // Opens an existing port for exclusive, synchronous reading and writing.
  static SysError Open(const std::string& name, std::unique_ptr<SerialPort>& port);
  virtual ~SerialPort() = default;
  virtual SysError SetTimeouts(const SerialTimeouts& timeouts) = 0;
  virtual SysError SetQueues(std::uint32_t inputBytes, std::uint32_t outputBytes) = 0;
  // Reads the current line settings, converts a mode text such as "9600,N,8,1" into
  // them (a text the conversion rejects leaves them as read), turns every kind of flow
  // control off, holds DTR and RTS off, sets binary mode and applies the result.
  virtual SysError ApplyLineSettings(const std::string& modeText) = 0;
  // Discards input the driver holds (replies that nobody will read).
  virtual SysError PurgeInput() = 0;
  // Discards output the driver holds and has not sent yet: only for a printer that went
  // off while its bytes went out (they would reach nobody, or a printer that no longer
  // knows the command they belong to). The default does nothing.
  virtual SysError PurgeOutput() { return kErrorSuccess; }
  virtual SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) = 0;
  virtual SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) = 0;
  // Clears the error state and reports the bytes waiting in the input queue.
  virtual SysError InputWaiting(std::uint32_t& count) = 0;
  virtual SysError ModemStatus(std::uint32_t& status) = 0;
  // The modem lines now, for a writer that looks between its chunks: as ModemStatus, but
  // without counting as the look that WaitForActivity compares the lines with (that is
  // the poll thread's own).
  virtual SysError PeekModemStatus(std::uint32_t& status) { return ModemStatus(status); }
  // Waits until input is waiting, a modem line (CTS, DSR, RLSD) has changed, the event
  // is signalled or the time passes (kWaitForever: no time limit). The Win32 side waits
  // for the port's comm events and the event at once; the POSIX side polls the
  // descriptor and the event, and looks at the modem lines every kModemLookMs, which a
  // pty cannot signal.
  virtual void WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds);
  // hear runs on the writing thread whenever the line has news (input, a modem change)
  // while a Write is on its way, so that input is read during a long write; an empty
  // function ends it. hear must not write.
  virtual void WhileWriting(std::function<void()> hear);
  // The system's handle value, for the record kept in the shared block.
  virtual std::uint64_t NativeHandle() const = 0;
  // Baud rate in force, for pacing waits to the line.
  virtual std::uint32_t BaudRate() const = 0;
};

// ---------------------------------------------------------------- the operator
enum class Answer { Yes, No };
// Asks a modal Yes/No question without an owner window. Anything but Yes counts as No
// (also when no question can be shown).
Answer AskYesNo(const std::string& text, const std::string& caption);

// ---------------------------------------------------------------- the module file
// Full path of the running module file, in its short (8.3) form where the file system
// has one.
std::string ModuleShortPath();

}  // namespace kd::platform
