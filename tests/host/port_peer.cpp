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
//   open-printer NAME      opens a printer object on NAME with an event target: "open <result>"
//   open-drawer NAME       the same for drawer 1
//   turn PATH STATUS       waits for PATH, claims what was opened (waiting up to 10 s) and
//                          enables it: "turn <claim result>", then pumps events until a
//                          StatusUpdate STATUS fires: "heard <status>" (or "unheard"),
//                          then releases it: "released <result>"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/event_channel.h"
#include "automation/event_target.h"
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
constexpr std::int32_t kTurnClaimMs = 10000;
constexpr std::uint64_t kTurnHearMs = 10000;

// The status values fired at the peer's objects, as they are pumped on its main thread.
class StatusRecorder final : public kd::EventTarget {
 public:
  bool Fire(kd::Event& event) override {
    if (event.kind == kd::EventKind::StatusUpdate) statuses.push_back(event.number);
    return true;
  }
  std::vector<std::int32_t> statuses;
};

// Claims and enables the object, waits for the status, releases.
template <typename Device>
void TakeTurn(Device& device, StatusRecorder& recorder, std::int32_t status) {
  const std::int32_t claim = device.Claim(kTurnClaimMs);
  device.SetPropertyNumber(kd::opos::kPropDeviceEnabled, 1);
  kd::platform::PumpEvents();
  recorder.statuses.clear();  // from here on: what follows the claim
  Result("turn", claim);
  const std::uint64_t end = kd::platform::MonotonicMs() + kTurnHearMs;
  bool heard = false;
  while (!heard && kd::platform::MonotonicMs() < end) {
    kd::platform::PumpEvents();
    heard = std::find(recorder.statuses.begin(), recorder.statuses.end(), status) != recorder.statuses.end();
    if (!heard) kd::platform::SleepMs(1);
  }
  if (heard) {
    Result("heard", status);
  } else {
    std::printf("unheard\n");
    std::fflush(stdout);
  }
  Result("released", device.Release());
}

}  // namespace

int main(int argc, char** argv) {
  kd::SharedPort* line = nullptr;  // the port of "report" and "die-in-transfer"
  kd::Ref<kd::CPOSPrinter> printer;
  kd::Ref<kd::CCashDrawer1> drawer;
  const auto recorder = std::make_shared<StatusRecorder>();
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
    } else if (step == "open-printer") {
      printer = kd::MakeRef<kd::CPOSPrinter>();
      Result("open", printer->OpenService("POSPrinter", argument, recorder));
      ++i;
    } else if (step == "open-drawer") {
      drawer = kd::MakeRef<kd::CCashDrawer1>();
      Result("open", drawer->OpenService("CashDrawer", argument, recorder));
      ++i;
    } else if (step == "turn") {
      while (!Exists(argument)) kd::platform::SleepMs(2);
      const std::int32_t status = i + 2 < argc ? std::atoi(argv[i + 2]) : 0;
      if (printer) {
        TakeTurn(*printer, *recorder, status);
      } else {
        TakeTurn(*drawer, *recorder, status);
      }
      i += 2;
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
