/*
 * Runs the simulator as a child process and gives tests a way to drive it and read back what it
 * got. Construction makes a folder, notes the process-wide serial counters, forks, and returns
 * once the ready file exists. From then on the control path carries commands in and the record
 * file carries received bytes out. The waiting methods poll that file through WaitUntil, comparing
 * its size with a count or with the growth of the counters.
 */
#include "simulator_harness.h"

#include "port/shared_port.h"

#include "platform/platform.h"
#include "platform/posix/operator_seam.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "test_support.h"

namespace kd::test {

namespace {
std::atomic<int> g_serial{0};
}

SimulatedPrinter::SimulatedPrinter(std::vector<std::string> extraArgs) {
  dir_ = DriveC() + "/../sim-" + std::to_string(++g_serial);
  // One folder of modem lines for every simulator of the process (each keeps the file of
  // its own pty there), so that several can answer at once.
  const std::string modem = DriveC() + "/../modem";
  std::filesystem::create_directories(dir_);
  std::filesystem::create_directories(modem);
  link_ = dir_ + "/com";
  control_ = dir_ + "/control";
  record_ = dir_ + "/received.bin";
  // Both counters cover the whole process, so they are read before the fork; otherwise bytes
  // written for earlier printers would be expected here too.
  writtenBefore_ = platform::posix::SerialBytesWritten();
  purgesBefore_ = platform::posix::SerialOutputPurges();
  const std::string ready = dir_ + "/ready";
  std::vector<std::string> args = {KD_SIMULATOR, "--link",      link_, "--record", record_, "--control",
                                   control_,     "--modem-dir", modem, "--ready",  ready};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ::setenv("KD_MODEM_DIR", modem.c_str(), 1);
  // The pointers lead into the strings of args, which must not change or grow from here until
  // execve.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The simulator owns the master side: it needs no modem-line library of its own.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    // rfind with position 0 matches only at the start, so this is a prefix test.
    if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  // Both arrays are built beforehand because allocating in the child of a threaded process can
  // deadlock.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its printer with it
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (!WaitUntil([&] { return std::filesystem::exists(ready); })) throw std::runtime_error("simulator did not start");
}

SimulatedPrinter::~SimulatedPrinter() {
  // After a failed fork pid_ is -1, and kill with -1 would signal every process it may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

void SimulatedPrinter::Control(const std::string& line) const {
  const int fd = ::open(control_.c_str(), O_WRONLY);
  const std::string text = line + "\n";
  if (fd >= 0) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
  }
}

Bytes SimulatedPrinter::Received() const {
  // Opened afresh on each call to see new bytes; a file that does not exist yet reads as empty.
  std::ifstream in(record_, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes SimulatedPrinter::WaitForBytes(std::size_t count, int timeoutMs) const {
  // A timeout is not reported: the result may then be shorter than count.
  WaitUntil([&] { return Received().size() >= count; }, timeoutMs);
  return Received();
}

Bytes SimulatedPrinter::Settled(std::size_t fromOthers) const {
  // With 1000 bytes counted at the start, 1040 now and 5 from others, 45 are expected.
  const std::uint64_t written = platform::posix::SerialBytesWritten() - writtenBefore_ + fromOthers;
  if (platform::posix::SerialOutputPurges() == purgesBefore_) {
    WaitUntil([&] { return Received().size() >= written; });
    return Received();
  }
  // Dropped bytes never come: what is still on its way has arrived once the line is quiet.
  constexpr std::uint64_t kQuietMs = 250;
  std::size_t seen = Received().size();
  std::uint64_t since = platform::MonotonicMs();
  WaitUntil([&] {
    const std::size_t now = Received().size();
    if (now >= written) return true;
    // Each growth restarts the quiet period: bytes at 0 and 200 ms end the wait near 450 ms.
    if (now != seen) {
      seen = now;
      since = platform::MonotonicMs();
    }
    return platform::MonotonicMs() - since >= kQuietMs;
  });
  return Received();
}

Bytes SimulatedPrinter::Sent(const std::function<void()>& call, std::size_t count) const {
  // Settling first keeps earlier bytes still under way out of the result. With 10 there and count
  // 3, the wait is for 13 and the result starts at index 10.
  const std::size_t before = Settled().size();
  call();
  WaitForBytes(before + count);
  const Bytes all = Settled();
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

std::string PrinterOnPort(const std::string& port) {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Receipt]\n\"Port\"=\"" + port +
         "\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"None\"\n\"Protocol\"=\"None\"\n";
}

std::string DrawerOnPort(const std::string& port, const std::string& extraLines, const std::string& name) {
  // extraLines lands under the same key, so its lines must bring their own newlines.
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\" + name + "]\n\"Port\"=\"" + port +
         "\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n" + extraLines;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the deadline, so it runs at least once even with a zero
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

SharedPort& SimulatedPrinter::line() const { return SharedPort::Named(link_); }

}  // namespace kd::test
