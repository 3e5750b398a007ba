// Another process on the shared port, driven by its command line: each word (with its
// argument where it takes one) is one step, and each step that has a result prints it on
// a line of its own. Steps:
//   report                 "claimed <printer flag> owner <Owner>"
//   printer NAME           opens a printer object on the device NAME
//   claim | close          claims or closes it: "claim <result>", "close <result>"
//   print TEXT             PrintNormal of TEXT and a line feed: "print <result>"
//   async-print TEXT       the same with AsyncMode 1, left to the worker: "async-print <result>"
//   bitmap PATH            PrintBitmap of the BMP file PATH, as it is, centred: "bitmap <result>"
//   drawer NAME            opens drawer 1 on the device NAME
//   drawer-claim           "drawer-claim <result>"
//   kick                   enables drawer 1 and opens it: "kick <result>"
//   kicks N                opens it N times, as fast as the port takes them: "kicks <failures>"
//   drawer-close           "drawer-close <result>"
//   touch PATH             creates the file PATH (a sign for the test)
//   wait PATH              waits until the file PATH exists
//   claim-wait MS          the printer's Claim(MS)
//   port PATH              the port of the steps that follow (report, die-in-transfer)
//   die-in-transfer        takes the transfer lock, starts a fill and ends at once
//   stay                   waits until it is killed
//   hold-claim-lock PATH   takes the claim lock of the port and creates the file PATH
//   log N                  writes N lines "line <i>" into the support log and flushes it
//   return                 returns from main at once, with its threads still running
//   exit                   calls exit() at once, its objects still referenced
//   count N                adds 1 to the statistics counter StatisticsTest.TestCount N times,
//                          a millisecond apart, printing "counted <n> <ms>" (the monotonic
//                          clock) after every 10th, then waits until it is killed
// The process ends without closing what it opened; without return or exit it ends as a
// crash would, running nothing of its own at exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/opos.h"
#include "base/support_log.h"
#include "device/device_statistics.h"
#include "drawer/cash_drawer.h"
#include "platform/platform.h"
#include "port/port_signals.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

namespace {

void Result(const char* step, std::int32_t result) {
  std::printf("%s %d\n", step, result);
  std::fflush(stdout);
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

constexpr std::int32_t kAsyncMode = 8001;

}  // namespace

int main(int argc, char** argv) {
  kd::SharedPort* line = nullptr;  // the port of "report" and "die-in-transfer"
  kd::Ref<kd::CPOSPrinter> printer;
  kd::Ref<kd::CCashDrawer1> drawer;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const std::string argument = i + 1 < argc ? argv[i + 1] : "";
    if (step == "port") {
      line = &kd::SharedPort::Named(argument);
      ++i;
    } else if (step == "report") {
      const kd::SharedPortBlock& block = line->block();
      std::printf("claimed %d owner %d\n", block.DeviceClaimed[0].load(), block.Owner.load());
    } else if (step == "printer") {
      printer = kd::MakeRef<kd::CPOSPrinter>();
      if (printer->OpenService("POSPrinter", argument) != kd::opos::kSuccess) return 3;
      ++i;
    } else if (step == "claim") {
      Result("claim", printer->Claim(0));
    } else if (step == "claim-wait") {
      Result("claim-wait", printer->Claim(std::atoi(argument.c_str())));
      ++i;
    } else if (step == "close") {
      Result("close", printer->Close());
    } else if (step == "print") {
      printer->SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
      Result("print", printer->PrintNormal(2, argument + "\n"));
      ++i;
    } else if (step == "async-print") {
      printer->SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
      printer->SetPropertyNumber(kAsyncMode, 1);
      Result("async-print", printer->PrintNormal(2, argument + "\n"));
      ++i;
    } else if (step == "bitmap") {
      printer->SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
      Result("bitmap", printer->PrintBitmap(2, argument, kd::opos::kBitmapAsIs, kd::opos::kAlignCenter));
      ++i;
    } else if (step == "return") {
      std::fflush(stdout);
      return 0;
    } else if (step == "exit") {
      std::fflush(stdout);
      std::exit(0);
    } else if (step == "drawer") {
      drawer = kd::MakeRef<kd::CCashDrawer1>();
      if (drawer->OpenService("CashDrawer", argument) != kd::opos::kSuccess) return 4;
      ++i;
    } else if (step == "drawer-claim") {
      Result("drawer-claim", drawer->Claim(0));
    } else if (step == "kick") {
      drawer->SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
      Result("kick", drawer->OpenDrawer());
    } else if (step == "kicks") {
      drawer->SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
      int failures = 0;
      for (int n = std::atoi(argument.c_str()); n > 0; --n) failures += drawer->OpenDrawer() != kd::opos::kSuccess;
      Result("kicks", failures);
      ++i;
    } else if (step == "drawer-close") {
      Result("drawer-close", drawer->Close());
    } else if (step == "touch") {
      std::ofstream(argument).put('\n');
      ++i;
    } else if (step == "wait") {
      while (!Exists(argument)) kd::platform::SleepMs(5);
      ++i;
    } else if (step == "die-in-transfer") {
      line->signals().transferLock.Lock();
      std::memset(line->block().OutBuffer.data(), 0x55, 16);
      line->block().OutCount.store(16);
      ::_exit(0);
    } else if (step == "log") {
      for (int n = 0, count = std::atoi(argument.c_str()); n < count; ++n) {
        kd::support::Write(kd::support::Level::Calls, "Peer", "CALL", "line " + std::to_string(n));
      }
      kd::support::Flush();
      ++i;
    } else if (step == "hold-claim-lock") {
      line->signals().claimLock.Lock();
      std::ofstream(argument).put('\n');
      ++i;
    } else if (step == "stay") {
      for (;;) ::pause();
    } else if (step == "count") {
      static constexpr kd::StatisticsCounter kCounters[] = {{"TestCount", true}};
      kd::DeviceStatistics statistics({"POSPrinter", "StatisticsTest", "RS232"}, kCounters);
      const unsigned long long total = std::strtoull(argument.c_str(), nullptr, 10);
      for (unsigned long long n = 1; n <= total; ++n) {
        statistics.Add("TestCount");
        if (n % 10 == 0) {
          std::printf("counted %llu %llu\n", n, static_cast<unsigned long long>(kd::platform::MonotonicMs()));
          std::fflush(stdout);
        }
        kd::platform::SleepMs(1);
      }
      for (;;) ::pause();
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
  }
  std::fflush(stdout);
  ::_exit(0);  // without closing: the objects and their threads end with the process
}
