// The support log: one receipt read back from it (calls, results, the bytes both ways),
// an open error with its port and system error, the levels, the size bound and two
// processes appending to one log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "base/opos.h"
#include "base/support_log.h"
#include "drawer/cash_drawer.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using automation::Value;

const std::string kLogFolder = "Logs";

// Builds the log's registry key as .reg text. Backslashes inside a quoted value are doubled there,
// so the file holds C:\\Logs, which means C:\Logs. An empty sizeKb leaves MaxSizeKB out of the key
// altogether.
std::string SupportLogKey(const std::string& level, const std::string& sizeKb = "") {
  std::string key = std::string("[HKEY_LOCAL_MACHINE\\") + support::kRegistryKey + "]\n\"Level\"=\"" + level +
                    "\"\n\"Folder\"=\"C:\\\\" + kLogFolder + "\"\n";
  if (!sizeKb.empty()) key += "\"MaxSizeKB\"=\"" + sizeKb + "\"\n";
  return key;
}

// The same folder seen from the host: C:\Logs in the registry is Logs under the private drive
// directory here.
std::string LogPath(const char* name = support::kFileName) { return test::DriveC() + "/" + kLogFolder + "/" + name; }

// Reads in binary and takes off the CR of each CRLF itself. A missing file gives an empty list,
// because the first getline already fails.
std::vector<std::string> LogLines(const char* name = support::kFileName) {
  std::ifstream file(LogPath(name), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Time to the millisecond, process, thread, device, kind, text.
const std::regex kLineForm(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} P(\d+) T\d+ (\S+) (CALL|PORT|STATUS|TX|RX|ERROR) (.*)$)");

struct LogLine {
  std::string process, device, kind, text;
};

// A malformed line fails the test but does not stop it. After a failed match parts is empty, so
// the size check (the whole match and four groups) also keeps such a line out of the result.
std::vector<LogLine> Parsed(const std::vector<std::string>& lines) {
  std::vector<LogLine> parsed;
  for (const std::string& line : lines) {
    std::smatch parts;
    EXPECT_TRUE(std::regex_match(line, parts, kLineForm)) << "not a log line: " << line;
    if (parts.size() == 5) parsed.push_back({parts[1], parts[2], parts[3], parts[4]});
  }
  return parsed;
}

// rfind with position 0 compares only at the beginning of the text, so whatever the log adds after
// the expected part does not matter.
bool HasLine(const std::vector<LogLine>& lines, const std::string& kind, const std::string& start) {
  for (const LogLine& line : lines) {
    if (line.kind == kind && line.text.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The bytes of all lines of one kind, in order.
test::Bytes BytesOf(const std::vector<LogLine>& lines, const std::string& kind) {
  test::Bytes bytes;
  for (const LogLine& line : lines) {
    if (line.kind != kind) continue;
    // The text is hex pairs split at blanks: "1B 40" gives 0x1B and 0x40. A word that is not hex
    // makes stoi throw, which fails the test.
    std::istringstream hex(line.text);
    std::string pair;
    while (hex >> pair) bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
  }
  return bytes;
}

class SupportLog : public ::testing::Test {
 protected:
  // Starts a test with no log files of its own name left, so that line counts and sizes are that
  // test's alone. The registry has to be in place before Reload, which makes the new settings take
  // effect.
  void UseLog(const std::string& level, const std::string& devices, const std::string& sizeKb = "") {
    std::filesystem::create_directories(test::DriveC() + "/" + kLogFolder);
    std::filesystem::remove(LogPath());
    std::filesystem::remove(LogPath(support::kPreviousFileName));
    test::UseRegistry(devices + SupportLogKey(level, sizeKb));
    support::Reload();
  }
  // Flushes while the test's own settings still apply, then goes back to an empty registry so that
  // no level or folder carries over into the next test.
  void TearDown() override {
    support::Flush();
    test::UseRegistry("");
    support::Reload();
  }
};

TEST_F(SupportLog, OneReceiptReadsBackWithItsCallsResultsAndLineBytes) {
  test::SimulatedPrinter sim;
  UseLog("detailed", test::PrinterOnPort(sim.port()));
  {
    // The inner scope lets go of the printer object before the log and the simulator's bytes are
    // compared.
    const auto printer = MakeRef<CPOSPrinter>();
    const auto call = [&](const std::string& name, std::vector<Value> args) {
      return test::CallLong(*printer, name, std::move(args));
    };
    ASSERT_EQ(call("OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}), 0);
    ASSERT_EQ(call("Claim", {1000}), 0);
    // Goes through Call because CallLong turns a result that is not a 32-bit integer into -1. The
    // log line for it accordingly ends in "ResultCode 0" and not in "= 0".
    test::Call(*printer, "SetPropertyNumber", {opos::kPropDeviceEnabled, 1});
    ASSERT_EQ(call("PrintNormal", {2, std::string("\x1b|cATotal 12.50\n")}), 0);
    ASSERT_EQ(call("CutPaper", {100}), 0);
    ASSERT_EQ(call("Close", {}), 0);
  }
  // Lines may still be waiting to be written, so the file is read only after a flush.
  support::Flush();
  const test::Bytes received = sim.Received();
  const std::vector<LogLine> lines = Parsed(LogLines());
  ASSERT_FALSE(lines.empty());

  EXPECT_TRUE(HasLine(lines, "CALL", R"(OpenService("POSPrinter", "Receipt", Nothing) = 0)"));
  EXPECT_TRUE(HasLine(lines, "CALL", "Claim(1000) = 0"));
  EXPECT_TRUE(
      HasLine(lines, "CALL", "SetPropertyNumber(" + std::to_string(opos::kPropDeviceEnabled) + ", 1) ResultCode 0"));
  EXPECT_TRUE(HasLine(lines, "CALL", R"(PrintNormal(2, "\x1B|cATotal 12.50\n") = 0)"));
  EXPECT_TRUE(HasLine(lines, "CALL", "CutPaper(100) = 0"));
  EXPECT_TRUE(HasLine(lines, "CALL", "Close() = 0"));
  EXPECT_TRUE(HasLine(lines, "PORT", "port " + sim.port() + " opened, 9600,N,8,1"));
  EXPECT_TRUE(HasLine(lines, "STATUS", "status block 10 00 00 00"));
  // Calls are filed under the device name given to OpenService, while bytes are filed under the
  // port they went through.
  for (const LogLine& line : lines) {
    if (line.kind == "CALL") { EXPECT_EQ(line.device, "Receipt") << line.text; }
    if (line.kind == "TX" || line.kind == "RX") { EXPECT_EQ(line.device, sim.port()); }
  }
  EXPECT_EQ(BytesOf(lines, "TX"), received) << "every byte the printer received, in order";
  // The reply may be spread over several RX lines, so it is searched for in their joined bytes.
  const test::Bytes heard = BytesOf(lines, "RX");
  const test::Bytes identity = {0x4B, 0x45, 0x4C, 0x44, 0x41, 0x52, 0x00};  // KELDAR
  EXPECT_NE(std::search(heard.begin(), heard.end(), identity.begin(), identity.end()), heard.end())
      << "the identity reply is among the bytes read";
}

TEST_F(SupportLog, AFailedOpenNamesThePortAndTheSystemErrorAndTheTraceKeepsItsLine) {
  UseLog(
      "errors",
      std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Missing]\n"
                  "\"Port\"=\"/dev/kd-no-such-port\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n"));
  const auto printer = MakeRef<CPOSPrinter>();
  // Opening the service succeeds even with a port that does not exist. The port is first opened by
  // Claim, which is where the failure shows.
  ASSERT_EQ(
      test::CallLong(*printer, "OpenService", {std::string("POSPrinter"), std::string("Missing"), std::monostate{}}),
      0);
  // Has to be made before Claim, since it notes how long the trace is and Added returns what came
  // after.
  const test::TraceWatch trace;
  EXPECT_EQ(test::CallLong(*printer, "Claim", {0}), opos::kFailure);
  EXPECT_EQ(trace.Added(), "OpenPort() Error\r\r\n") << "the trace line stays as it was";
  support::Flush();
  const std::vector<LogLine> lines = Parsed(LogLines());
  ASSERT_EQ(lines.size(), 1u) << "at the errors level, no calls";
  EXPECT_EQ(lines[0].kind, "ERROR");
  EXPECT_EQ(lines[0].device, "/dev/kd-no-such-port");
  // Windows error 2 is "file not found", expected here although the host is a POSIX system.
  EXPECT_EQ(lines[0].text, "port /dev/kd-no-such-port (9600,N,8,1): open failed, Windows error 2");
}

TEST_F(SupportLog, LevelsChooseTheLines) {
  struct Case {
    const char* level;
    bool errors, calls, bytes;
  };
  // Each level includes those below it, so the flags in a row turn true from left to right. Names
  // and the digits 0 to 3 both work, case does not matter ("Detailed" here, "detailed" above), and
  // an unknown word leaves the log off.
  for (const Case& c :
       {Case{"0", false, false, false}, Case{"off", false, false, false}, Case{"1", true, false, false},
        Case{"calls", true, true, false}, Case{"2", true, true, false}, Case{"Detailed", true, true, true},
        Case{"3", true, true, true}, Case{"nonsense", false, false, false}}) {
    UseLog(c.level, "");
    EXPECT_EQ(support::On(support::Level::Errors), c.errors) << c.level;
    EXPECT_EQ(support::On(support::Level::Calls), c.calls) << c.level;
    EXPECT_EQ(support::On(support::Level::Detailed), c.bytes) << c.level;
    // Off is a setting and not a kind of line, so asking for it gives false at every level.
    EXPECT_FALSE(support::On(support::Level::Off)) << c.level;
  }
}

TEST_F(SupportLog, ItStaysUnderItsSizeAndKeepsTheNewestLines) {
  // The 16 KB are shared by two files of at most 8 KB. The 2000 lines carry at least 97 characters
  // of text each, some 190 KB, so the files have to change over many times.
  UseLog("calls", "", "16");
  const std::string filler(90, 'x');
  for (int i = 0; i < 2000; ++i) {
    support::Write(support::Level::Calls, "Receipt", "CALL", "line " + std::to_string(i) + " " + filler);
  }
  support::Flush();
  const auto size = [](const char* name) { return std::filesystem::file_size(LogPath(name)); };
  EXPECT_LE(size(support::kFileName), 8u * 1024);
  EXPECT_LE(size(support::kPreviousFileName), 8u * 1024);
  EXPECT_GT(size(support::kFileName) + size(support::kPreviousFileName), 8u * 1024) << "both files in use";
  const std::vector<LogLine> current = Parsed(LogLines());
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back().text, "line 1999 " + filler);
  const std::vector<LogLine> previous = Parsed(LogLines(support::kPreviousFileName));
  ASSERT_FALSE(previous.empty());
  // The two files hold the newest lines without a gap between them.
  const auto number = [](const LogLine& line) { return std::stoi(line.text.substr(5)); };
  // The number begins after the five characters of "line ", and stoi stops at the blank before the
  // filler. The last line of the older file must come right before the first of the newer one.
  EXPECT_EQ(number(previous.back()) + 1, number(current.front()));
}

TEST_F(SupportLog, TwoProcessesAppendToOneLogWithoutLosingLines) {
  // A limit far above what 6000 short lines need, so that no line is dropped for size and each
  // missing one is a real loss.
  UseLog("calls", "", "100000");
  constexpr int kLines = 3000;
  test::PeerProcess peer({"log", std::to_string(kLines)});
  for (int i = 0; i < kLines; ++i) support::Write(support::Level::Calls, "Here", "CALL", "line " + std::to_string(i));
  support::Flush();
  ASSERT_EQ(peer.Wait(), 0) << peer.Output();
  std::map<std::string, std::vector<int>> byProcess;
  // The process id in each line tells the two writers apart. Their lines may interleave in any
  // way; only the order within one process is checked.
  for (const LogLine& line : Parsed(LogLines())) byProcess[line.process].push_back(std::stoi(line.text.substr(5)));
  ASSERT_EQ(byProcess.size(), 2u);
  for (const auto& [process, numbers] : byProcess) {
    // Stops the test on a wrong count, so the loop below cannot index past the end.
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kLines)) << "process " << process;
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(numbers[i], i) << "process " << process << " in order";
  }
}

TEST(SupportLogText, QuotedAndHexForms) {
  EXPECT_EQ(support::Quoted("a\"b\\c\r\n\t\x01"), R"("a\"b\\c\r\n\t\x01")");
  // With a limit of 3 the text is cut after three bytes, and the full length is given outside the
  // quotes.
  EXPECT_EQ(support::Quoted("abcdef", 3), R"("abc"...(6 bytes))");
  const test::Bytes bytes = {0x1B, 0x40, 0x0A, 0xFF};
  EXPECT_EQ(support::Hex(bytes), "1B 40 0A FF");
}

}  // namespace
}  // namespace kd
