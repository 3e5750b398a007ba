// POSIX side of the serial port, on termios. "COMn" names $KD_COM_DIR/comN (the same
// links Wine keeps in dosdevices) or, without that variable, /dev/ttyS(n-1); any other
// name is a device path.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix/operator_seam.h"

namespace kd::platform {

namespace {

std::atomic<std::uint64_t> g_bytesWritten{0};  // read by tests only
std::atomic<std::uint64_t> g_outputPurges{0};  // read by tests only

SysError FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

std::string DevicePath(const std::string& name) {
  if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
      (name[2] == 'M' || name[2] == 'm')) {
    const std::string digits = name.substr(3);
    bool numeric = !digits.empty();
    for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    if (numeric) {
      const int n = std::atoi(digits.c_str());
      if (const char* dir = std::getenv("KD_COM_DIR"); dir && *dir)
        return std::string(dir) + "/com" + std::to_string(n);
      return "/dev/ttyS" + std::to_string(n - 1);
    }
  }
  return name;
}

struct BaudEntry {
  std::uint32_t baud;
  speed_t speed;
};

constexpr BaudEntry kBauds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : fd_(fd) {}
  ~PosixSerialPort() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

  SysError SetTimeouts(const SerialTimeouts& timeouts) override {
    timeouts_ = timeouts;
    return kErrorSuccess;
  }

  SysError SetQueues(std::uint32_t, std::uint32_t) override { return kErrorSuccess; }

  SysError ApplyLineSettings(const std::string& modeText) override {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return FromErrno(errno);
    // The mode text's baud rate, if it names one this side knows; then 8N1, raw, and no
    // flow control of any kind.
    const std::uint32_t requested = static_cast<std::uint32_t>(std::strtoul(modeText.c_str(), nullptr, 10));
    for (const BaudEntry& entry : kBauds) {
      if (entry.baud == requested) {
        ::cfsetispeed(&settings, entry.speed);
        ::cfsetospeed(&settings, entry.speed);
      }
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return FromErrno(errno);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &lines);  // devices without modem lines refuse; nothing to hold off there
    baud_ = 0;
    const speed_t speed = ::cfgetospeed(&settings);
    for (const BaudEntry& entry : kBauds) {
      if (entry.speed == speed) baud_ = entry.baud;
    }
    return kErrorSuccess;
  }

  SysError PurgeInput() override { return ::tcflush(fd_, TCIFLUSH) == 0 ? kErrorSuccess : FromErrno(errno); }
  SysError PurgeOutput() override {
    g_outputPurges.fetch_add(1);
    return ::tcflush(fd_, TCOFLUSH) == 0 ? kErrorSuccess : FromErrno(errno);
  }

  // Writes what the line takes within the write time-out; the count written may be short.
  SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    const std::uint64_t deadline = MonotonicMs() + timeouts_.writeTotalConstant;
    while (written < count) {
      const ssize_t n = ::write(fd_, data + written, count - written);
      if (n > 0) {
        written += static_cast<std::uint32_t>(n);
        g_bytesWritten.fetch_add(static_cast<std::uint64_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return FromErrno(errno);
      const std::uint64_t now = MonotonicMs();
      if (now >= deadline) break;
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, static_cast<int>(deadline - now));
    }
    return kErrorSuccess;
  }

  SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeouts_.readTotalConstant)) <= 0) return kErrorSuccess;
    const ssize_t n = ::read(fd_, data, count);
    if (n < 0) return errno == EAGAIN ? kErrorSuccess : FromErrno(errno);
    got = static_cast<std::uint32_t>(n);
    return kErrorSuccess;
  }

  SysError InputWaiting(std::uint32_t& count) override {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return FromErrno(errno);
    count = waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
    return kErrorSuccess;
  }

  SysError ModemStatus(std::uint32_t& status) override {
    const SysError error = PeekModemStatus(status);
    if (error == kErrorSuccess) linesSeen_ = status;
    return error;
  }

  SysError PeekModemStatus(std::uint32_t& status) override {
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return FromErrno(errno);
    // The Win32 modem-status bits: CTS 10, DSR 20, RING 40, RLSD 80.
    status = ((lines & TIOCM_CTS) ? 0x10u : 0u) | ((lines & TIOCM_DSR) ? 0x20u : 0u) |
             ((lines & TIOCM_RNG) ? 0x40u : 0u) | ((lines & TIOCM_CAR) ? 0x80u : 0u);
    return kErrorSuccess;
  }

  void WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds) override {
    const bool forever = milliseconds == kWaitForever;
    const std::uint64_t deadline = forever ? UINT64_MAX : MonotonicMs() + milliseconds;
    // Against the lines the caller last read: a change since then ends the wait at once.
    const std::uint32_t linesBefore = linesSeen_;
    int probe = 0;
    const bool lines = ::ioctl(fd_, TIOCMGET, &probe) == 0;
    for (;;) {
      if (wake.Wait(0)) return;  // set, perhaps with its wake-up byte drained by a reset
      if (lines && LinesChanged(linesBefore)) return;
      pollfd ready[2] = {{fd_, POLLIN, 0}, {static_cast<int>(wake.WaitHandle()), POLLIN, 0}};
      const std::uint64_t now = MonotonicMs();
      if (now >= deadline) return;
      const std::uint64_t left = deadline - now;
      const int step = static_cast<int>(std::min<std::uint64_t>(left, lines ? kModemLookMs : INT32_MAX));
      const int n = ::poll(ready, ready[1].fd >= 0 ? 2 : 1, step);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) continue;
      if (n < 0 || (ready[0].revents & POLLIN) != 0) return;
      if ((ready[0].revents & (POLLERR | POLLHUP)) != 0) {
        // A hung-up line: no spin; the event (or the time) ends the wait.
        wake.Wait(forever ? kWaitForever : static_cast<std::uint32_t>(deadline - std::min(deadline, MonotonicMs())));
        return;
      }
      if (wake.Wait(1)) return;  // the event's descriptor: set, or a stale byte that this wait drains
    }
  }

  std::uint64_t NativeHandle() const override { return static_cast<std::uint64_t>(fd_); }

  bool LinesChanged(std::uint32_t before) {
    const std::uint32_t kept = linesSeen_;
    std::uint32_t now = 0;
    const bool changed = ModemStatus(now) == kErrorSuccess && (now & kModemLines) != (before & kModemLines);
    linesSeen_ = kept;  // the caller has not read them yet
    return changed;
  }
  std::uint32_t BaudRate() const override { return baud_; }

 private:
  int fd_;
  std::uint32_t linesSeen_ = 0;  // the modem lines as ModemStatus last reported them
  SerialTimeouts timeouts_{};
  std::uint32_t baud_ = 0;
};

}  // namespace

void SerialPort::WaitForActivity(const NamedEvent& wake, std::uint32_t milliseconds) { wake.Wait(milliseconds); }
void SerialPort::WhileWriting(std::function<void()> /*hear*/) {}

SysError SerialPort::Open(const std::string& name, std::unique_ptr<SerialPort>& port) {
  const std::string path = DevicePath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  if (!::isatty(fd)) {
    ::close(fd);
    return kErrorFileNotFound;  // not a serial device
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // exclusive, as CreateFile without sharing
    const int error = errno;
    ::close(fd);
    return FromErrno(error);
  }
  port = std::make_unique<PosixSerialPort>(fd);
  return kErrorSuccess;
}

std::uint64_t posix::SerialBytesWritten() { return g_bytesWritten.load(); }
std::uint64_t posix::SerialOutputPurges() { return g_outputPurges.load(); }

}  // namespace kd::platform
