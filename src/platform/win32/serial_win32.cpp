// Win32 side of the serial port: the communications API on a synchronous handle.
#include <windows.h>

#include "platform/platform.h"

namespace kd::platform {

namespace {

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  ~Win32SerialPort() override { ::CloseHandle(handle_); }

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

  SysError Purge() override {
    return ::PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) ? kErrorSuccess
                                                                                               : ::GetLastError();
  }

  SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    DWORD n = 0;
    const BOOL ok = ::WriteFile(handle_, data, count, &n, nullptr);
    written = n;
    return ok ? kErrorSuccess : ::GetLastError();
  }

  SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) override {
    DWORD n = 0;
    const BOOL ok = ::ReadFile(handle_, data, count, &n, nullptr);
    got = n;
    return ok ? kErrorSuccess : ::GetLastError();
  }

  SysError InputWaiting(std::uint32_t& count) override {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle_, &errors, &status)) return ::GetLastError();
    count = status.cbInQue;
    return kErrorSuccess;
  }

  SysError ModemStatus(std::uint32_t& status) override {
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
  HANDLE handle_;
  std::uint32_t baud_ = 0;
};

}  // namespace

void SerialPort::WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds) { wake.Wait(milliseconds); }

SysError SerialPort::Open(const std::string& name, std::unique_ptr<SerialPort>& port) {
  // COM10 and above need the device namespace; it serves the lower ports as well.
  const bool bare = name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
  const std::string path = bare ? "\\\\.\\" + name : name;
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  port = std::make_unique<Win32SerialPort>(handle);
  return kErrorSuccess;
}

}  // namespace kd::platform
