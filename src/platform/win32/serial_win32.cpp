// Win32 side of the serial port: the communications API on an overlapped handle, so that
// the poll thread can wait at once for input, a change of the modem lines and its own
// event, and read while a write is on its way.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace kd::platform {

namespace {

// What wakes the poll thread on the line: received bytes and the modem lines it reads.
constexpr DWORD kLineEvents = EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD;

// One manual-reset event without a name, for an overlapped operation.
class LocalEvent {
 public:
  LocalEvent() : handle_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  LocalEvent(const LocalEvent&) = delete;
  LocalEvent& operator=(const LocalEvent&) = delete;
  ~LocalEvent() {
    if (handle_) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {
    watching_ = line_.get() != nullptr && ::SetCommMask(handle_, kLineEvents) != 0;
  }
  ~Win32SerialPort() override {
    // A pending wait ends with the handle; it must end before its OVERLAPPED goes.
    if (waitPending_) {
      ::SetCommMask(handle_, 0);
      DWORD ignored = 0;
      ::GetOverlappedResult(handle_, &lineWait_, &ignored, TRUE);
    }
    ::CloseHandle(handle_);
  }

  SysError SetTimeouts(const SerialTimeouts& t) override {
    COMMTIMEOUTS timeouts{t.readInterval, t.readTotalMultiplier, t.readTotalConstant, t.writeTotalMultiplier,
                          t.writeTotalConstant};
    return ::SetCommTimeouts(handle_, &timeouts) ? kErrorSuccess : ::GetLastError();
  }

  SysError SetQueues(std::uint32_t inputBytes, std::uint32_t outputBytes) override {
    return ::SetupComm(handle_, inputBytes, outputBytes) ? kErrorSuccess : ::GetLastError();
  }

  SysError ApplyLineSettings(const std::string& modeText) override {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(handle_, &dcb)) return ::GetLastError();
    ::BuildCommDCBA(modeText.c_str(), &dcb);  // a text it rejects leaves the settings as read
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!::SetCommState(handle_, &dcb)) return ::GetLastError();
    baud_ = dcb.BaudRate;
    return kErrorSuccess;
  }

  SysError PurgeInput() override {
    return ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR) ? kErrorSuccess : ::GetLastError();
  }
  SysError PurgeOutput() override {
    return ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR) ? kErrorSuccess : ::GetLastError();
  }

  // The write runs overlapped; the call returns when it has ended (within the write
  // time-out), and while it runs, activity on the line calls whileWriting.
  //
  // A write that the port takes at once costs no more than the system's own steps: the
  // event is flagged so that the completion is not queued for a completion port (the
  // port has none), and it is reset only for a write that is still pending (one that
  // ended at once set it, and nothing waits on it then).
  SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    const HANDLE done = write_.get();
    OVERLAPPED io{};
    io.hEvent = WithoutCompletionPort(done);
    if (!::WriteFile(handle_, data, count, nullptr, &io)) {
      if (::GetLastError() != ERROR_IO_PENDING) return ::GetLastError();
      // An earlier write that ended at once left the event set; the completion of this
      // one sets it again, and it is looked at after the reset, so none is missed.
      ::ResetEvent(done);
      while (!HasOverlappedIoCompleted(&io)) {
        const bool listening = whileWriting_ && watching_;
        if (listening) ArmLineWait();
        const HANDLE both[] = {done, line_.get()};
        const DWORD woken = ::WaitForMultipleObjects(listening && waitPending_ ? 2 : 1, both, FALSE, INFINITE);
        if (woken == WAIT_FAILED) break;
        if (woken != WAIT_OBJECT_0 + 1) continue;
        TakeLineWait();
        whileWriting_();
      }
    }
    io.hEvent = done;  // what the result waits for, should the wait above have failed
    DWORD n = 0;
    const BOOL ok = ::GetOverlappedResult(handle_, &io, &n, TRUE);
    written = n;
    return Ended(ok);
  }

  SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    OVERLAPPED io{};
    io.hEvent = read_.get();
    ::ResetEvent(io.hEvent);
    if (!::ReadFile(handle_, data, count, nullptr, &io) && ::GetLastError() != ERROR_IO_PENDING) {
      return ::GetLastError();
    }
    DWORD n = 0;
    const BOOL ok = ::GetOverlappedResult(handle_, &io, &n, TRUE);
    got = n;
    return Ended(ok);
  }

  void WhileWriting(std::function<void()> hear) override { whileWriting_ = std::move(hear); }

  void WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds) override {
    std::uint32_t waiting = 0;
    if (InputWaiting(waiting) == kErrorSuccess && waiting != 0) return;  // bytes before the wait began
    if (!watching_) {
      wake.Wait(milliseconds);
      return;
    }
    ArmLineWait();
    // A change between the caller's last look at the lines and the start of the wait.
    if (LinesMoved()) { return; }
    if (!waitPending_ || !wake.valid()) {
      wake.Wait(milliseconds);
      return;
    }
    const HANDLE both[] = {reinterpret_cast<HANDLE>(wake.WaitHandle()), line_.get()};
    // A change that comes right after the wait began may not count as one for the wait
    // (Wine takes the lines it compares with when it starts to serve the wait): the
    // first moments after a wake-up are waited out in a short step, then the lines are
    // looked at once more before the wait goes on without a limit.
    if (settle_ && milliseconds > kModemLookMs) {
      settle_ = false;
      const DWORD first = ::WaitForMultipleObjects(2, both, FALSE, kModemLookMs);
      if (first != WAIT_TIMEOUT) {
        Woken(first);
        return;
      }
      if (LinesMoved()) {
        settle_ = true;
        return;
      }
      if (milliseconds != kWaitForever) milliseconds -= kModemLookMs;
    }
    Woken(::WaitForMultipleObjects(2, both, FALSE, milliseconds));
  }

  SysError InputWaiting(std::uint32_t& count) override {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle_, &errors, &status)) return ::GetLastError();
    count = status.cbInQue;
    return kErrorSuccess;
  }

  SysError ModemStatus(std::uint32_t& status) override {
    const SysError error = PeekModemStatus(status);
    if (error == kErrorSuccess) linesSeen_ = status;
    return error;
  }

  SysError PeekModemStatus(std::uint32_t& status) override {
    DWORD lines = 0;
    if (!::GetCommModemStatus(handle_, &lines)) return ::GetLastError();
    status = lines;
    return kErrorSuccess;
  }

  std::uint64_t NativeHandle() const override {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle_));
  }
  std::uint32_t BaudRate() const override { return baud_; }

 private:
  // How an overlapped transfer ended. One that ran into the port's time-out has moved
  // what it could (the count says how much), as a synchronous one would report.
  static SysError Ended(BOOL ok) {
    if (ok) return kErrorSuccess;
    const DWORD error = ::GetLastError();
    return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT ? kErrorSuccess : error;
  }

  // An event handle flagged (its low bit set) so that an overlapped operation that ends
  // with it queues nothing for a completion port.
  static HANDLE WithoutCompletionPort(HANDLE event) {
    return reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event) | 1u);
  }

  // Starts the wait for the line's events unless one is already pending.
  void ArmLineWait() {
    if (waitPending_) return;
    lineWait_ = OVERLAPPED{};
    lineWait_.hEvent = line_.get();
    ::ResetEvent(lineWait_.hEvent);
    lineMask_ = 0;
    if (::WaitCommEvent(handle_, &lineMask_, &lineWait_) || ::GetLastError() == ERROR_IO_PENDING) {
      waitPending_ = true;  // also when it ended at once: its event is set
    }
  }

  // True when the modem lines differ from those ModemStatus last reported.
  bool LinesMoved() const {
    DWORD lines = 0;
    return ::GetCommModemStatus(handle_, &lines) && (lines & kModemLines) != (linesSeen_ & kModemLines);
  }

  void Woken(DWORD result) {
    if (result == WAIT_OBJECT_0 + 1) TakeLineWait();
    settle_ = result != WAIT_TIMEOUT;
  }

  // The wait for the line's events has ended: the next one is started afresh.
  void TakeLineWait() {
    DWORD ignored = 0;
    ::GetOverlappedResult(handle_, &lineWait_, &ignored, FALSE);
    waitPending_ = false;
  }

  HANDLE handle_;
  std::uint32_t baud_ = 0;
  LocalEvent write_;
  LocalEvent read_;
  LocalEvent line_;
  OVERLAPPED lineWait_{};
  DWORD lineMask_ = 0;
  DWORD linesSeen_ = 0;  // the modem lines as ModemStatus last reported them
  bool waitPending_ = false;
  bool settle_ = true;  // the last wait ended early: the next begins with a short step
  bool watching_ = false;
  std::function<void()> whileWriting_;
};

}  // namespace

void SerialPort::WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds) { wake.Wait(milliseconds); }
void SerialPort::WhileWriting(std::function<void()> /*hear*/) {}

SysError SerialPort::Open(const std::string& name, std::unique_ptr<SerialPort>& port) {
  // COM10 and above need the device namespace; it serves the lower ports as well.
  const bool bare = name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
  const std::string path = bare ? "\\\\.\\" + name : name;
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  port = std::make_unique<Win32SerialPort>(handle);
  return kErrorSuccess;
}

}  // namespace kd::platform
