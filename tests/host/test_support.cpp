/*
 * Gives each test process a private root under /tmp, with its own drive C, registry files and
 * shared-memory names, announced through environment variables. Root() creates it once, during
 * static initialisation, and an exit handler removes it. The helpers build on it: they write
 * registry files, read the trace, call automation methods by name and start peer processes, which
 * inherit the environment and so work on the same drive and names.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/operator_seam.h"

namespace kd::test {

namespace {

// Filled by MakeRoot and read at exit. They are defined above g_root so that they exist before
// MakeRoot assigns them, and the handler it registers then runs before they are destroyed.
std::string g_rootToRemove;
std::string g_shmToRemove;

// The private files of a test process go when it ends (KD_KEEP_TEST_FILES keeps them).
void RemovePrivateFiles() {
  if (std::getenv("KD_KEEP_TEST_FILES")) return;
  // Every port has a shared-memory object of its own, named after the process's.
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", listed)) {
    // Shared-memory names begin with a slash, which the directory listing lacks.
    const std::string name = "/" + entry.path().filename().string();
    if (name.starts_with(g_shmToRemove)) ::shm_unlink(name.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(g_rootToRemove, ignored);
}

std::string MakeRoot() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/kd-host-test-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  const std::string root = dir;
  g_rootToRemove = root;
  g_shmToRemove = "/kd-test-" + std::to_string(::getpid());
  std::atexit(RemovePrivateFiles);
  std::filesystem::create_directories(root + "/c/Keldar");
  ::setenv("KD_DRIVE_C", (root + "/c").c_str(), 1);
  ::setenv("KD_IPC_DIR", root.c_str(), 1);
  ::setenv("KD_SHM_NAME", g_shmToRemove.c_str(), 1);
  return root;
}

const std::string& Root() {
  static const std::string root = MakeRoot();
  return root;
}

// The environment is in place before any test runs.
[[maybe_unused]] const std::string& g_root = Root();

}  // namespace

const std::string& DriveC() {
  static const std::string drive = Root() + "/c";
  return drive;
}

std::string TracePath() { return DriveC() + "/Keldar/Keldar_SO_Printer.log"; }

std::string ReadTrace() {
  std::ifstream in(TracePath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TraceWatch::TraceWatch() : start_(ReadTrace().size()) {}

std::string TraceWatch::Added() const {
  const std::string all = ReadTrace();
  // A trace now shorter than at the start was begun anew, so all of it counts as added.
  return all.size() >= start_ ? all.substr(start_) : all;
}

void UseRegistry(const std::string& regText) {
  static std::atomic<int> serial{0};
  // Each call writes a new file and points KD_REGISTRY at it. A peer copies the environment when
  // it starts, so the registry has to be set before that.
  const std::string file = Root() + "/registry-" + std::to_string(++serial) + ".reg";
  std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n\r\n" << regText;
  ::setenv("KD_REGISTRY", file.c_str(), 1);
}

std::string PrinterKey(const std::string& deviceName, const std::string& extraLines) {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\" + deviceName +
         "]\n\"Port\"=\"COM3\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"None\"\n\"Protocol\"=\"None\"\n" + extraLines +
         "\n";
}

automation::Value Call(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args) {
  automation::Value result;
  EXPECT_EQ(target.CallByName(name, args, result), CCmdTarget::CallStatus::Ok) << name;
  return result;
}

std::int32_t CallLong(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args) {
  const automation::Value result = Call(target, name, std::move(args));
  // A result of another type gives -1, so comparing with 0 fails.
  return std::holds_alternative<std::int32_t>(result) ? std::get<std::int32_t>(result) : -1;
}

}  // namespace kd::test

namespace kd::test {

PeerProcess::PeerProcess(const std::vector<std::string>& steps) {
  static std::atomic<int> serial{0};
  output_ = Root() + "/peer-" + std::to_string(++serial) + ".txt";
  std::vector<std::string> words{KD_PORT_PEER};
  words.insert(words.end(), steps.begin(), steps.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change from here until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Only standard output goes to the file. A pid_ of -1 means there is no child to wait for or
  // kill.
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  ::posix_spawn_file_actions_destroy(&actions);
}

PeerProcess::~PeerProcess() { Kill(); }

std::string PeerProcess::Output() const {
  std::ifstream in(output_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PeerProcess::WaitForOutput(const std::string& text, int timeoutMs) const {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (Output().find(text) != std::string::npos) return true;
    ::usleep(5000);
  }
  // One last look after the final sleep: a timeout of 10 checks at about 0, 5 and 10 ms.
  return Output().find(text) != std::string::npos;
}

// Returns the raw wait status, 0 only for a normal exit with code 0, or -1 without a child.
// Clearing pid_ keeps a later Kill from signalling a process that is already reaped.
int PeerProcess::Wait() {
  int status = -1;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
  return status;
}

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Reaps the killed child, so that no zombie is left.
  Wait();
}

ShortAnswerWait::ShortAnswerWait(std::int32_t ms) { platform::posix::SetAnswerWait(ms); }
ShortAnswerWait::~ShortAnswerWait() { platform::posix::SetAnswerWait(0); }

std::int32_t Unanswered(const std::function<std::int32_t()>& call) {
  // Stays alive until the call has returned, and only then sets the wait back to 0.
  const ShortAnswerWait quick;
  return call();
}

std::string Signal(const std::string& name) { return Root() + "/" + name; }

void Touch(const std::string& path) { std::ofstream(path).put('\n'); }

}  // namespace kd::test
