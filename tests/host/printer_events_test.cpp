// The printer's and the drawers' events against the simulated printer: status updates
// in order on the opening thread, freezing, the life cycle, FlagWhenIdle, and
// asynchronous output with its completion and error events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <string>
#include <thread>

#include "automation/event_channel.h"
#include "base/opos.h"
#include "drawer/cash_drawer.h"
#include "event_sink.h"
#include "port/port_io.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using automation::Value;
using test::Fired;
using test::RecordingTarget;

// The fixtures run a real printer or drawer object against a simulated device on its line. A test
// changes a sensor through the simulator or calls a method by name, then waits in one of two ways:
// WaitUntil for a value the object has read, PumpUntil for events that the test thread has to pump
// before they reach the recording target. Tests then compare what the target recorded with what
// the simulator received. The objects must be opened, claimed and enabled in that order before
// events flow, and the target keeps everything it has recorded until Forget is called.
Value Target(const std::shared_ptr<RecordingTarget>& target) { return std::shared_ptr<EventTarget>(target); }

std::string Text(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  // The search resumes one character after the last match, so overlapping matches count too: "aa"
  // in "aaa" gives 2. A job printed twice therefore cannot pass for one.
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

class PrinterEventsTest : public ::testing::Test {
 protected:
  // The simulator is a member, so it is already running when this body asks for its port. The
  // registry has to name that port before SetUp calls OpenService.
  PrinterEventsTest() { test::UseRegistry(test::PrinterOnPort(sim.port())); }
  void SetUp() override {
    ASSERT_EQ(
        test::CallLong(*printer, "OpenService", {std::string("POSPrinter"), std::string("Receipt"), Target(target)}),
        opos::kSuccess);
    ASSERT_EQ(Number("Claim", 0), opos::kSuccess);
    Set(opos::kPropDeviceEnabled, 1);
  }
  // Closing here happens while the simulator and the target still exist, even when a test has
  // failed halfway.
  void TearDown() override { printer->Close(); }

  std::int32_t Number(const std::string& method, std::int32_t arg) { return test::CallLong(*printer, method, {arg}); }
  std::int32_t Get(std::int32_t index) { return Number("GetPropertyNumber", index); }
  void Set(std::int32_t index, std::int32_t value) { test::Call(*printer, "SetPropertyNumber", {index, value}); }
  std::int32_t Print(const std::string& text) {
    return test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, text});
  }
  // Changes a sensor on the simulator and waits until the printer object has read it.
  void Sensor(const std::string& line, const std::function<bool()>& read) {
    // A failed ASSERT in this helper leaves only the helper, not the test that called it. The line
    // is printed with the failure so that the step can be recognised.
    sim.Control(line);
    ASSERT_TRUE(test::WaitUntil(read)) << line;
  }
  bool PumpUntilEvents(std::size_t count) {
    // The count is the total recorded since the start or the last Forget, not the number of new
    // events. After two events, waiting for a third means passing 3.
    return test::PumpUntil([&] { return target->Events().size() >= count; });
  }
  std::vector<std::int32_t> Completions() const {
    // The list is rebuilt from the record at each call, in the order of delivery, so a waiting
    // predicate sees new completions as they arrive.
    std::vector<std::int32_t> ids;
    for (const Fired& f : target->Events()) {
      if (f.kind == EventKind::OutputComplete) ids.push_back(f.number);
    }
    return ids;
  }

  // Members are destroyed in reverse order: the printer's reference goes first, then the target,
  // then the simulator. Keep this order, or the printer could outlive the line it talks to.
  test::SimulatedPrinter sim{{"--baud", "9600"}};
  std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PrinterEventsTest, CoverAndPaperGiveTheirCodesInOrderOnTheOpeningThread) {
  struct Step {
    const char* control;
    std::int32_t status;
  };
  const Step steps[] = {{"cover open", opos::kStatusCoverOpen},
                        {"paper near", opos::kStatusRecNearEmpty},
                        {"paper out", opos::kStatusRecEmpty},
                        {"paper ok", opos::kStatusRecPaperOk},
                        {"cover closed", opos::kStatusCoverOk}};
  std::vector<std::int32_t> expected;
  // Each event is awaited before the next control is sent, so the count waited for climbs from 1
  // to 5 and a missing status is reported at its own step.
  for (const Step& step : steps) {
    sim.Control(step.control);
    expected.push_back(step.status);
    ASSERT_TRUE(PumpUntilEvents(expected.size())) << step.control;
  }
  EXPECT_EQ(target->Statuses(), expected);
  for (const Fired& f : target->Events()) EXPECT_EQ(f.thread, std::this_thread::get_id());
}

// Two stray bytes that begin like a status block used to swallow the real one behind
// them for good: the cover open is read, its event fires, and printing is refused.
TEST_F(PrinterEventsTest, StrayBytesOnTheLineDoNotHideTheNextStatusBlock) {
  // The first round sends the real block straight after the stray bytes, the second after 200 ms
  // of silence, so both a joined and a separated arrival are covered.
  for (const int pauseMs : {0, 200}) {
    sim.Control("send 10 00");
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    Sensor("cover open", [&] { return printer->CoverOpen == 1; });
    ASSERT_TRUE(PumpUntilEvents(1)) << pauseMs;
    EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{opos::kStatusCoverOpen})) << pauseMs;
    EXPECT_EQ(Print("refused\n"), opos::kExtended) << pauseMs;
    Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
    ASSERT_TRUE(PumpUntilEvents(2)) << pauseMs;
    // Without this the second round would start with two old events, and its wait for one event
    // would succeed at once.
    target->Forget();
  }
}

TEST_F(PrinterEventsTest, ChangesWhileDisabledGiveNothing) {
  Set(opos::kPropDeviceEnabled, 0);
  // CoverOpen is still updated while the device is disabled; only the event is withheld. Waiting
  // for the field makes sure the change was read before the device is enabled again.
  Sensor("cover open", [&] { return printer->CoverOpen == 1; });
  Set(opos::kPropDeviceEnabled, 1);
  Sensor("paper near", [&] { return printer->RecNearEnd == 1; });
  // The paper event serves as a marker. Had the cover change been kept for later, its status would
  // stand in the list as well.
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{opos::kStatusRecNearEmpty}))
      << "the cover opened while disabled";
}

TEST_F(PrinterEventsTest, EitherFreezeHoldsAndTheUnfreezingWriteDeliversInOrder) {
  struct Freeze {
    const char* what;
    std::function<void(bool)> set;
  };
  const Freeze freezes[] = {
      {"FreezeEvents", [&](bool on) { Set(opos::kPropFreezeEvents, on ? 1 : 0); }},
      {"COFreezeEvents", [&](bool on) { test::Call(*printer, "COFreezeEvents", {std::int32_t{on ? 1 : 0}}); }},
  };
  // The printer's state carries over between the rounds, so the direction flips: the first round
  // opens the cover and runs the paper low, the second undoes both. Repeating the same direction
  // would change nothing and give no event.
  bool open = false;
  for (const Freeze& freeze : freezes) {
    SCOPED_TRACE(freeze.what);
    target->Forget();
    freeze.set(true);
    open = !open;
    Sensor(open ? "cover open" : "cover closed", [&] { return printer->CoverOpen == (open ? 1 : 0); });
    Sensor(open ? "paper near" : "paper ok", [&] { return printer->RecNearEnd == (open ? 1 : 0); });
    // Pumping while frozen shows that the events are really held, not merely waiting for a pump.
    platform::PumpEvents();
    EXPECT_TRUE(target->Events().empty()) << "held";
    freeze.set(false);
    // There is no pump between the unfreezing and this check: the held events must have been
    // delivered inside the call itself, cover before paper as they occurred.
    EXPECT_EQ(target->Statuses(), (open ? std::vector<std::int32_t>{opos::kStatusCoverOpen, opos::kStatusRecNearEmpty}
                                        : std::vector<std::int32_t>{opos::kStatusCoverOk, opos::kStatusRecPaperOk}));
  }
  Set(opos::kPropFreezeEvents, 1);
  EXPECT_EQ(Get(opos::kPropFreezeEvents), 1) << "the control reads the property back";
  Set(opos::kPropFreezeEvents, 0);
}

TEST_F(PrinterEventsTest, NothingArrivesAfterRelease) {
  // Freezing keeps the cover event undelivered until Release, so the test is about an event
  // already waiting and not one that fires too early.
  Set(opos::kPropFreezeEvents, 1);
  Sensor("cover open", [&] { return printer->CoverOpen == 1; });
  EXPECT_EQ(test::CallLong(*printer, "Release"), opos::kSuccess);
  platform::PumpEvents();
  EXPECT_TRUE(target->Events().empty());
}

TEST_F(PrinterEventsTest, PowerWithPowerNotifyGivesOffThenOnline) {
  // PowerNotify is written while the device is disabled, as the OPOS rules require, so the device
  // enabled by SetUp is switched off and on around it.
  Set(opos::kPropDeviceEnabled, 0);
  Set(opos::kPropPowerNotify, 1);
  Set(opos::kPropDeviceEnabled, 1);
  sim.Control("offline");
  ASSERT_TRUE(PumpUntilEvents(1));
  sim.Control("online");
  sim.Control("notice online");
  ASSERT_TRUE(PumpUntilEvents(2)) << ::testing::PrintToString(target->Statuses()) << " power " << printer->PowerState;
  sim.Control("cover open");  // a marker: everything before it has been read
  ASSERT_TRUE(PumpUntilEvents(3));
  EXPECT_EQ(target->Statuses(),
            (std::vector<std::int32_t>{opos::kPowerOffOffline, opos::kPowerOnline, opos::kStatusCoverOpen}));
}

TEST_F(PrinterEventsTest, PowerWithoutPowerNotifyGivesNothing) {
  sim.Control("offline");
  sim.Control("online");
  sim.Control("notice online");
  sim.Control("cover open");
  // The cover event comes last and is the only one expected. A power status would have been
  // recorded before it and would break the comparison below.
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{opos::kStatusCoverOpen}));
}

TEST_F(PrinterEventsTest, FlagWhenIdleFiresAtOnceWhenIdleAndGoesBackToZero) {
  Set(opos::kPropFlagWhenIdle, 1);
  EXPECT_EQ(target->Statuses(), (std::vector<std::int32_t>{opos::kStatusIdle})) << "from inside the write";
  // The flag works once: after the idle status it reads 0 again, so another notice needs another
  // write.
  EXPECT_EQ(Get(opos::kPropFlagWhenIdle), 0);
}

// ---------------------------------------------------------------- asynchronous output
TEST_F(PrinterEventsTest, AsyncPrintsReturnAtOnceAndCompleteInOrderWithTheirIds) {
  Set(opos::kPropAsyncMode, 1);
  // The two flags form a handshake. Printing starts only once the other thread holds the line;
  // otherwise early requests could finish first and the busy state checked below would be a matter
  // of luck.
  std::atomic<bool> held{false}, release{false};
  std::thread busyLine([&] {  // another sender holds the line while the requests are made
    const TransferGroup busy(sim.line());
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 20; ++i) {
    char line[32];
    std::snprintf(line, sizeof(line), "async line %02d\n", i);
    // Use EXPECT rather than ASSERT until the thread is joined. An ASSERT would return with the
    // thread still joinable, and its destructor would then end the whole process.
    EXPECT_EQ(Print(line), opos::kSuccess);
    ids.push_back(Get(opos::kPropOutputID));
  }
  EXPECT_EQ(Get(opos::kPropState), 3) << "busy while requests are pending";
  // The flag must be set before the join, since the other thread spins until it sees it.
  release = true;
  busyLine.join();
  // The search looks for a neighbouring pair where the first id is not smaller than the second.
  // Ids 4, 5, 5 would be caught at the pair 5, 5, so reaching the end means strictly rising.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()), ids.end()) << "ids rise";
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 20; }));
  EXPECT_EQ(Completions(), ids);
  for (const Fired& f : target->Events()) EXPECT_EQ(f.thread, std::this_thread::get_id());
  EXPECT_NE(Get(opos::kPropState), 3);
  const std::string received = Text(sim.Settled());
  std::size_t at = 0;
  for (int i = 0; i < 20; ++i) {
    char line[32];
    std::snprintf(line, sizeof(line), "async line %02d\n", i);
    // Each search starts where the previous line was found, so a line that was sent too early is
    // not found and the order is proved along with the content.
    const std::size_t found = received.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    EXPECT_EQ(Count(received, line), 1u) << line;
    at = found;
  }
}

TEST_F(PrinterEventsTest, AsyncChecksWhatItCanAtTheCall) {
  Set(opos::kPropAsyncMode, 1);
  Set(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(Print("x\n"), opos::kDisabled);
  EXPECT_TRUE(Completions().empty());
}

// A bar code that cannot print is refused at the call, not queued: 106 at once, with
// ResultCode 106, no output id taken and nothing completed; the good ones after it
// queue, also one that fits only turned by a RotatePrint queued before it.
TEST_F(PrinterEventsTest, AsyncBarCodesThatCannotPrintAreRefusedAtTheCall) {
  Set(opos::kPropAsyncMode, 1);
  const auto barCode = [&](const std::string& data, std::int32_t symbology) {
    return test::CallLong(
        *printer, "PrintBarCode",
        {std::int32_t{2}, data, symbology, std::int32_t{50}, std::int32_t{300}, std::int32_t{-2}, std::int32_t{-13}});
  };
  EXPECT_EQ(barCode("ABCDEFGHIJKLM", 104), opos::kIllegal);
  EXPECT_EQ(Get(opos::kPropResultCode), opos::kIllegal);
  EXPECT_EQ(barCode("1234", 999), opos::kIllegal);
  // The symbology is the one refused above with letters, so here it is the data that makes the
  // difference. The id is read right after the call, before a later request replaces it.
  EXPECT_EQ(barCode("490272000507", 104), opos::kSuccess);
  std::vector<std::int32_t> ids = {Get(opos::kPropOutputID)};
  // Too wide for the roll upright, but queued behind the RotatePrint that turns it.
  const std::string wide(60, 'a');
  const auto rotate = [&](std::int32_t rotation) {
    EXPECT_EQ(test::CallLong(*printer, "RotatePrint", {std::int32_t{2}, rotation}), opos::kSuccess);
    // A RotatePrint takes an output id and completes like a print. With two bar codes and two
    // rotations, four completions are expected.
    ids.push_back(Get(opos::kPropOutputID));
  };
  rotate(opos::kRotateBarCodeFlag | opos::kRotateLeft90);
  EXPECT_EQ(barCode(wide, 110), opos::kSuccess);
  ids.push_back(Get(opos::kPropOutputID));
  rotate(opos::kRotateNormal);
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == ids.size(); }));
  EXPECT_EQ(Completions(), ids);
  const std::string received = Text(sim.Settled());
  // The refused data must not appear anywhere in the bytes, which shows that nothing of that call
  // was sent before it was turned down.
  EXPECT_EQ(received.find("ABCDEFGHIJKLM"), std::string::npos);
  EXPECT_NE(received.find("490272000507"), std::string::npos);
  EXPECT_NE(received.find(wide), std::string::npos) << "printed turned";
}

// Ruled lines queue as the other printing calls do; one refused is refused at the call.
TEST_F(PrinterEventsTest, AsyncRuledLinesQueueUnlessRefused) {
  Set(opos::kPropAsyncMode, 1);
  const auto line = [&](const std::string& list, std::int32_t style) {
    return test::CallLong(*printer, "DrawRuledLine",
                          {std::int32_t{2}, list, std::int32_t{1}, std::int32_t{2}, style, std::int32_t{1}});
  };
  EXPECT_EQ(line("0,600", opos::kLineStyleSingle), opos::kIllegal) << "beyond the line";
  EXPECT_EQ(Get(opos::kPropResultCode), opos::kIllegal);
  EXPECT_EQ(line("0,100", 9), opos::kIllegal) << "no style";
  EXPECT_EQ(line("0,8", opos::kLineStyleSingle), opos::kSuccess);
  const std::vector<std::int32_t> ids = {Get(opos::kPropOutputID)};
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == ids.size(); }));
  EXPECT_EQ(Completions(), ids);
  // The length is given because the bytes contain zeros, at which a plain literal would end. The
  // line "0,8" covers eight dots, which is one full byte FF per row, and the width of 2 gives two
  // rows, hence the header's 1 and 2 and the two FF bytes.
  const std::string raster("\x1d\x76\x30\x00\x01\x00\x02\x00\xff\xff", 10);
  EXPECT_EQ(Count(Text(sim.Settled()), raster), 1u) << "the one line printed";
}

TEST_F(PrinterEventsTest, ACallOfTheApplicationWaitsForTheRequestBeingSentNotForTheQueue) {
  Set(opos::kPropAsyncMode, 1);
  std::vector<std::string> jobs;
  for (int i = 0; i < 4; ++i) {
    // Each job is 130 bytes long: 9 for the numbered start, 120 dots and the line feed. The number
    // makes every job distinct, so a broken or repeated one shows in the count.
    jobs.push_back("queued " + std::to_string(i) + " " + std::string(120, '.') + "\n");
    ASSERT_EQ(Print(jobs.back()), opos::kSuccess);
  }
  const std::string now = "printed at once\n";
  EXPECT_EQ(test::CallLong(*printer, "PrintImmediate", {std::int32_t{2}, now}), opos::kSuccess);
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == jobs.size(); }));
  // The immediate text joins the list only now, because the wait above expects completions for the
  // four queued jobs alone. Its place among them is not tested, only that it arrives unbroken and
  // once.
  jobs.push_back(now);
  for (const std::string& job : jobs) {
    ASSERT_TRUE(test::WaitUntil([&] { return Text(sim.Received()).find(job) != std::string::npos; })) << job;
  }
  const std::string received = Text(sim.Received());
  for (const std::string& job : jobs) { EXPECT_EQ(Count(received, job), 1u) << "whole, once: " << job; }
}

// Holds the common start of the error tests. Events reach the target only when the test pumps, so
// a test sets the target's answer before it calls CoverOpenMidJob.
class AsyncErrors : public PrinterEventsTest {
 protected:
  // One job printed, then the cover opened, then three more queued.
  void CoverOpenMidJob() {
    Set(opos::kPropAsyncMode, 1);
    ASSERT_EQ(Print("job 1\n"), opos::kSuccess);
    // Job 1 must be complete before the cover opens; otherwise it could be caught by the error as
    // well, and the counts in the tests would shift.
    ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 1; }));
    Sensor("cover open", [&] { return printer->CoverOpen == 1; });
    // These calls succeed although the cover is open, because in asynchronous mode they only join
    // the queue. A synchronous print in the same state is refused with kExtended.
    for (const char* job : {"job 2\n", "job 3\n", "job 4\n"}) ASSERT_EQ(Print(job), opos::kSuccess);
  }
  std::vector<Fired> Errors() const {
    std::vector<Fired> errors;
    for (const Fired& f : target->Events()) {
      if (f.kind == EventKind::Error) errors.push_back(f);
    }
    return errors;
  }
  // Filled in by the handler while the error event is being delivered and checked after it, as the
  // error state may be gone by then.
  std::int32_t stateInError = 0;
  std::string errorString;
};

TEST_F(AsyncErrors, RetryAfterClosingTheCoverCompletesWithNothingLostOrDoubled) {
  target->AnswerErrors(11);
  target->OnEvent([&](const Fired& f) {
    if (f.kind != EventKind::Error) return;
    stateInError = Get(opos::kPropState);
    errorString = std::get<std::string>(test::Call(*printer, "GetPropertyString", {opos::kPropErrorString}));
    EXPECT_EQ(Get(opos::kPropErrorStation), 2);
    // The cover is closed inside the handler, and the printer has read it before the handler
    // returns. The retry then succeeds; closing it later would let the retry fail and bring a
    // second error.
    Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
  });
  CoverOpenMidJob();
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 4; }));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], test::Error(114, 201, 1, 11)) << "locus output, response preset to retry";
  EXPECT_EQ(stateInError, 4);
  EXPECT_EQ(errorString, "Cover open");
  // The ids start at 1 for a new printer object, and the retried job keeps its own, so the retry
  // takes no new number.
  EXPECT_EQ(Completions(), (std::vector<std::int32_t>{1, 2, 3, 4}));
  const std::string received = Text(sim.Settled());
  for (const char* job : {"job 1\n", "job 2\n", "job 3\n", "job 4\n"}) EXPECT_EQ(Count(received, job), 1u) << job;
  EXPECT_LT(received.find("job 1"), received.find("job 2"));
  EXPECT_LT(received.find("job 3"), received.find("job 4"));
}

TEST_F(AsyncErrors, RetryWithThePaperOutWaitsAndCompletesWhenThePaperReturns) {
  target->AnswerErrors(11);  // the preset answer: retry
  Set(opos::kPropAsyncMode, 1);
  Sensor("paper out", [&] { return printer->RecEmpty == 1; });
  for (const char* job : {"paper 1\n", "paper 2\n"}) ASSERT_EQ(Print(job), opos::kSuccess);
  ASSERT_TRUE(test::PumpUntil([&] { return Errors().size() == 1; }));
  const auto first = std::chrono::steady_clock::now();
  // Three errors have two waits between them, so at least 500 * (3 - 1) = 1000 ms must pass after
  // the first. More errors may arrive before the paper returns, so later checks do not rely on
  // exactly three.
  constexpr std::size_t kErrors = 3;
  ASSERT_TRUE(test::PumpUntil([&] { return Errors().size() >= kErrors; }));
  // Each retry of the same cause waits half a second at least.
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(500 * (kErrors - 1)));
  for (const Fired& error : Errors()) EXPECT_EQ(error, test::Error(114, 203, 1, 11));
  Sensor("paper ok", [&] { return printer->RecEmpty == 0; });
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 2; }));
  const std::string received = Text(sim.Settled());
  for (const char* job : {"paper 1\n", "paper 2\n"}) EXPECT_EQ(Count(received, job), 1u) << job;
}

TEST_F(AsyncErrors, ClearDropsTheRest) {
  // This answer gives the output up, in contrast to the 11 that retries.
  target->AnswerErrors(12);
  CoverOpenMidJob();
  ASSERT_TRUE(test::PumpUntil([&] { return Errors().size() == 1; }));
  // After the clear the printer is neither in the error state nor busy, so the queue is empty and
  // new requests can be taken.
  EXPECT_NE(Get(opos::kPropState), 4);
  EXPECT_NE(Get(opos::kPropState), 3);
  Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
  ASSERT_EQ(Print("job 5\n"), opos::kSuccess);
  // The id is read, not assumed to be 5, so the test does not depend on how cleared requests
  // affect the numbering.
  const std::int32_t fifth = Get(opos::kPropOutputID);
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 2; }));
  EXPECT_EQ(Completions(), (std::vector<std::int32_t>{1, fifth}));
  const std::string received = Text(sim.Settled());
  // The line feed is left out of the search text, so even a job cut off before its end would be
  // counted.
  for (const char* job : {"job 2", "job 3", "job 4"}) EXPECT_EQ(Count(received, job), 0u) << job;
  EXPECT_EQ(Count(received, "job 5\n"), 1u);
}

TEST_F(AsyncErrors, AHandlerThatFailsGivesTheOutputUpAsAClear) {
  // The target still records the events whose calls it fails, which is why errors and completions
  // can be counted below.
  target->FailCalls();
  CoverOpenMidJob();
  ASSERT_TRUE(test::PumpUntil([&] { return Errors().size() == 1; }));
  Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
  ASSERT_EQ(Print("job 5\n"), opos::kSuccess);
  ASSERT_TRUE(test::PumpUntil([&] { return Completions().size() == 2; }));
  EXPECT_EQ(Errors().size(), 1u) << "no retry without an answer";
  const std::string received = Text(sim.Settled());
  for (const char* job : {"job 2", "job 3", "job 4"}) EXPECT_EQ(Count(received, job), 0u) << job;
  EXPECT_EQ(Count(received, "job 5\n"), 1u);
}

TEST_F(AsyncErrors, ClearOutputDropsUndeliveredCompletions) {
  Set(opos::kPropAsyncMode, 1);
  Set(opos::kPropFreezeEvents, 1);
  for (const char* job : {"held 1\n", "held 2\n"}) ASSERT_EQ(Print(job), opos::kSuccess);
  ASSERT_TRUE(test::WaitUntil([&] { return Text(sim.Received()).find("held 2\n") != std::string::npos; }));
  // Both waits are needed. The bytes have arrived and the printer is no longer busy, so
  // ClearOutput meets finished requests whose completions are frozen, not requests still in the
  // queue.
  ASSERT_TRUE(test::WaitUntil([&] { return Get(opos::kPropState) != 3; }));
  EXPECT_EQ(test::CallLong(*printer, "ClearOutput"), opos::kSuccess);
  Set(opos::kPropFreezeEvents, 0);
  platform::PumpEvents();
  EXPECT_TRUE(Completions().empty());
}

TEST_F(AsyncErrors, ReleaseDropsTheQueueAndWaitsForNothing) {
  target->AnswerErrors(11);
  CoverOpenMidJob();
  EXPECT_EQ(test::CallLong(*printer, "Release"), opos::kSuccess);
  platform::PumpEvents();
  // Whether the error event got through before Release depends on timing, so none or one is
  // accepted. The second pump then has to leave the total unchanged.
  EXPECT_TRUE(Errors().empty() || Errors().size() == 1u);
  const std::size_t seen = target->Events().size();
  platform::PumpEvents();
  EXPECT_EQ(target->Events().size(), seen) << "nothing after Release";
  EXPECT_EQ(Count(Text(sim.Settled()), "job 2"), 0u);
}

// ---------------------------------------------------------------- drawers
class DrawerEventsTest : public ::testing::Test {
 protected:
  DrawerEventsTest() {
    // Both drawers share the printer's port and differ only in the sensor level that means open: 1
    // for "High", 0 for "Low".
    const auto key = [&](const char* name, const char* polarity) {
      return test::DrawerOnPort(sim.port(), std::string("\"CDOpenStatus\"=\"") + polarity + "\"\n", name);
    };
    test::UseRegistry(test::PrinterOnPort(sim.port()) + key("High", "1") + key("Low", "0"));
  }
  void Start(CCmdTarget& drawer, const char* device, const std::shared_ptr<RecordingTarget>& sink) {
    ASSERT_EQ(test::CallLong(drawer, "OpenService", {std::string("CashDrawer"), std::string(device), Target(sink)}), 0);
    ASSERT_EQ(test::CallLong(drawer, "Claim", {std::int32_t{0}}), 0);
    test::Call(drawer, "SetPropertyNumber", {opos::kPropDeviceEnabled, std::int32_t{1}});
  }
  void Sensor(const char* level, std::int32_t value) {
    sim.Control(std::string("sensor ") + level);
    // The wait is on the value shared by the port, not on a drawer property, so it works whichever
    // object is reading the line.
    ASSERT_TRUE(test::WaitUntil([&] { return sim.line().block().DrawerSensor[1].load() == value; })) << level;
  }

  test::SimulatedPrinter sim{{"--identity", "KELDAR"}};
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
  Ref<CCashDrawer1> drawer1 = MakeRef<CCashDrawer1>();
  Ref<CCashDrawer2> drawer2 = MakeRef<CCashDrawer2>();
};

TEST_F(DrawerEventsTest, EachDrawerGetsOpenAndClosedByItsOwnPolarity) {
  auto first = std::make_shared<RecordingTarget>();
  auto second = std::make_shared<RecordingTarget>();
  Start(*drawer1, "High", first);  // this drawer opens the port: its own parser reads the sensor
  Sensor("high", 1);
  Sensor("low", 0);
  ASSERT_TRUE(test::PumpUntil([&] { return first->Statuses().size() == 2; }));
  EXPECT_EQ(first->Statuses(), (std::vector<std::int32_t>{opos::kStatusDrawerOpen, opos::kStatusDrawerClosed}));
  // The first drawer is closed before the printer opens the port, so that the second half runs
  // with the printer as the reader.
  EXPECT_EQ(test::CallLong(*drawer1, "Close"), 0);

  ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), 0);
  ASSERT_EQ(printer->Claim(0), 0);  // beside the printer: the printer's parser reads it
  Start(*drawer2, "Low", second);
  Sensor("high", 1);
  Sensor("low", 0);
  ASSERT_TRUE(test::PumpUntil([&] { return second->Statuses().size() == 2; }));
  // The same two sensor changes as before give the opposite order here, since this drawer counts
  // the low level as open.
  EXPECT_EQ(second->Statuses(), (std::vector<std::int32_t>{opos::kStatusDrawerClosed, opos::kStatusDrawerOpen}));
  EXPECT_EQ(first->Statuses().size(), 2u) << "nothing after Close";
  for (const Fired& f : second->Events()) EXPECT_EQ(f.thread, std::this_thread::get_id());
  test::CallLong(*drawer2, "Close");
  printer->Close();
}

TEST_F(DrawerEventsTest, FreezeEventsIsKeptAndHolds) {
  auto sink = std::make_shared<RecordingTarget>();
  Start(*drawer1, "High", sink);
  test::Call(*drawer1, "SetPropertyNumber", {opos::kPropFreezeEvents, std::int32_t{1}});
  EXPECT_EQ(test::CallLong(*drawer1, "GetPropertyNumber", {opos::kPropFreezeEvents}), 1);
  Sensor("high", 1);
  platform::PumpEvents();
  EXPECT_TRUE(sink->Events().empty());
  test::Call(*drawer1, "SetPropertyNumber", {opos::kPropFreezeEvents, std::int32_t{0}});
  // As with the printer, the held event is delivered by the write that ends the freeze, with no
  // pump in between.
  EXPECT_EQ(sink->Statuses(), (std::vector<std::int32_t>{opos::kStatusDrawerOpen}));
  test::CallLong(*drawer1, "Close");
}

}  // namespace
}  // namespace kd
