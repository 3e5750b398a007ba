// What every printing call shares, against the simulated printer: the cover open or the
// paper out refuse the call with nothing sent, and a transaction collects the calls and
// sends them as one piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>

#include "base/opos.h"
#include "bmp_builder.h"
#include "device/device_statistics.h"
#include "event_sink.h"
#include "platform/posix/posix_paths.h"
#include "printer/pos_printer.h"
#include "printer/printer_modes.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using automation::Value;

// These are property indexes for GetPropertyNumber and GetPropertyString. kErrorString is read
// through GetText and the others as numbers, so an index passed to the wrong getter asks the
// service for a property of the other kind.
constexpr std::int32_t kErrorStation = 8004, kErrorLevel = 8035, kErrorString = 1008005;
// kStart and kEnd are values of the control argument of TransactionPrint, while kAsyncMode is a
// property index like those above.
constexpr std::int32_t kStart = 11, kEnd = 12, kAsyncMode = 8001;

// Built from the byte range and not from a C string, so zero bytes inside printer commands survive
// and take part in the comparisons.
std::string Text(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives each test its own simulator, event recorder and printer object, with the printer already
// opened, claimed and enabled. The tests call the service by method name, as an application would,
// and judge it by its answers and by the bytes that arrive at the simulator.
class PrintingCalls : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the simulator's port is known here. The
  // registry has to name that port before SetUp calls OpenService.
  PrintingCalls() { test::UseRegistry(test::PrinterOnPort(sim.port())); }
  void SetUp() override {
    // The recorder is converted to a pointer to its base first, because that is the type handed
    // over in the Value.
    const Value events = std::shared_ptr<EventTarget>(target);
    ASSERT_EQ(test::CallLong(*printer, "OpenService", {std::string("POSPrinter"), std::string("Receipt"), events}),
              opos::kSuccess);
    Claim();
  }
  // Some tests close the printer themselves, so Close also has to bear being called on a printer
  // that is already closed.
  void TearDown() override { printer->Close(); }
  // Kept apart from SetUp so that a test that releases the printer can claim and enable it again.
  // DeviceEnabled is read back because the result of setting it is not looked at here.
  void Claim() {
    ASSERT_EQ(test::CallLong(*printer, "Claim", {std::int32_t{0}}), opos::kSuccess);
    test::Call(*printer, "SetPropertyNumber", {opos::kPropDeviceEnabled, std::int32_t{1}});
    ASSERT_EQ(Get(opos::kPropDeviceEnabled), 1);
  }
  std::int32_t Get(std::int32_t index) { return test::CallLong(*printer, "GetPropertyNumber", {index}); }
  std::string GetText(std::int32_t index) {
    return std::get<std::string>(test::Call(*printer, "GetPropertyString", {index}));
  }
  // Changes a sensor on the simulator and waits until the driver's own property shows it. The
  // status reaches the driver some time after the control line, so a print call made without this
  // wait could still see the old state. A timeout is a fatal failure, but it returns from this
  // helper and not from the calling test.
  void Sensor(const std::string& line, const std::function<bool()>& read) {
    sim.Control(line);
    ASSERT_TRUE(test::WaitUntil(read)) << line;
  }
  // The station is fixed at 2, the receipt. Tests that need another station call TransactionPrint
  // directly.
  std::int32_t Transaction(std::int32_t control) {
    return test::CallLong(*printer, "TransactionPrint", {std::int32_t{2}, control});
  }
  // The bytes that reach the line while run runs.
  std::string SentBy(const std::function<void()>& run) {
    // The simulator's record grows through the whole test, so its settled length before the run
    // marks where the new bytes begin. Taking the length before earlier output has settled would
    // count late bytes as sent by run.
    const std::size_t before = sim.Settled().size();
    run();
    return Text(sim.Settled()).substr(before);
  }

  // Counts from the start of the test, since the recorder is never emptied here.
  std::size_t Completions() const {
    std::size_t count = 0;
    for (const test::Fired& f : target->Events()) count += f.kind == EventKind::OutputComplete ? 1 : 0;
    return count;
  }

  // Members are destroyed in reverse order, so the printer object goes first, while the simulator
  // and the event recorder it works with still exist.
  test::SimulatedPrinter sim{{"--baud", "9600"}};
  std::shared_ptr<test::RecordingTarget> target = std::make_shared<test::RecordingTarget>();
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

// One call by name with its arguments, so that a single loop can put different methods through the
// same checks.
struct PrintingCall {
  const char* method;
  std::vector<Value> args;
};

// Every call here must be valid in itself. A bad argument is answered with kIllegal before the
// sensors are looked at, and the refusal being tested would never be reached.
std::vector<PrintingCall> PrintingCalls_() {
  const std::string logo = test::DriveC() + "/refused.bmp";
  // The picture has to exist on disk, or PrintBitmap could fail over the file and not over the
  // cover or the paper.
  test::WriteFile(logo, test::MakeBmp(64, 16, 1, [](int x, int y) { return (x + y) % 3 == 0; }));
  return {
      {"PrintNormal", {std::int32_t{2}, std::string("refused line\n")}},
      {"PrintImmediate", {std::int32_t{2}, std::string("refused now\n")}},
      {"PrintBarCode",
       {std::int32_t{2}, std::string("123456789012"), std::int32_t{104}, std::int32_t{50}, std::int32_t{300},
        std::int32_t{-2}, std::int32_t{-13}}},
      {"PrintBitmap", {std::int32_t{2}, logo, std::int32_t{-11}, std::int32_t{-2}}},
      {"CutPaper", {std::int32_t{100}}},
  };
}

TEST_F(PrintingCalls, TheCoverOpenOrThePaperOutRefuseEveryCallWithNothingSent) {
  struct Fault {
    const char* on;
    const char* off;
    // A pointer to member lets the same loop wait on CoverOpen in one round and on RecEmpty in the
    // next.
    RelaxedInt CPrinterProperties::*sensor;
    std::int32_t extended;
    const char* errorString;
  };
  const Fault faults[] = {
      {"cover open", "cover closed", &CPrinterProperties::CoverOpen, opos::kExtendedCoverOpen, "Cover open"},
      {"paper out", "paper ok", &CPrinterProperties::RecEmpty, opos::kExtendedRecEmpty, "Receipt paper empty"},
  };
  const std::vector<PrintingCall> calls = PrintingCalls_();
  for (const Fault& fault : faults) {
    // The driver must know of the fault before the first call, otherwise that call could still
    // print.
    Sensor(fault.on, [&] { return (*printer).*fault.sensor == 1; });
    for (const PrintingCall& call : calls) {
      const std::string sent = SentBy([&] {
        EXPECT_EQ(test::CallLong(*printer, call.method, call.args), opos::kExtended) << fault.on << ": " << call.method;
      });
      EXPECT_EQ(sent, "") << fault.on << ": " << call.method;
      // The refusal must also be left in the properties, where an application looks for the
      // reason: the general code, the extended code, the station, the level and the text.
      EXPECT_EQ(Get(opos::kPropResultCode), opos::kExtended) << call.method;
      EXPECT_EQ(Get(opos::kPropResultCodeExtended), fault.extended) << fault.on << ": " << call.method;
      EXPECT_EQ(Get(kErrorStation), 2);
      EXPECT_EQ(Get(kErrorLevel), 2) << "recoverable";
      EXPECT_EQ(GetText(kErrorString), fault.errorString);
    }
    // Station 1 is refused with kIllegal even while the fault lasts, which shows the order of the
    // tests: arguments first, then the state of the printer.
    EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{1}, std::string("journal\n")}), opos::kIllegal)
        << fault.on << ": the call's own tests come first";
    // Clearing the fault must be enough to print again, with no new claim or enable. The success
    // also sets the extended code back to 0.
    Sensor(fault.off, [&] { return (*printer).*fault.sensor == 0; });
    const std::string sent = SentBy([&] {
      EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("printed again\n")}),
                opos::kSuccess);
    });
    EXPECT_NE(sent.find("printed again\n"), std::string::npos) << fault.off;
    EXPECT_EQ(Get(opos::kPropResultCodeExtended), 0);
  }
}

// Runs health check levels 1 and 2 with a fault present and again after it is cleared. The result
// text starts with the level's own prefix and ends with either the fault or "Completed".
TEST_F(PrintingCalls, HealthChecksNameWhatStopsPrinting) {
  struct Case {
    const char* on;
    const char* off;
    RelaxedInt CPrinterProperties::*sensor;
    const char* fault;
  };
  const Case cases[] = {
      {"cover open", "cover closed", &CPrinterProperties::CoverOpen, "Cover open"},
      {"paper out", "paper ok", &CPrinterProperties::RecEmpty, "Paper empty"},
  };
  for (const Case& c : cases) {
    Sensor(c.on, [&] { return (*printer).*c.sensor == 1; });
    const auto health = [&](std::int32_t level) { return test::CallLong(*printer, "CheckHealth", {level}); };
    // The inner check looks at the answer and the outer one at the line. A level 1 check that
    // fails must send nothing.
    EXPECT_EQ(SentBy([&] { EXPECT_EQ(health(1), opos::kFailure); }), "");
    EXPECT_EQ(GetText(opos::kPropCheckHealthText), std::string("Internal HCheck: ") + c.fault);
    EXPECT_EQ(SentBy([&] { EXPECT_EQ(health(2), opos::kFailure); }), "")
        << "no test line on a printer that cannot print it";
    EXPECT_EQ(GetText(opos::kPropCheckHealthText), std::string("External HCheck: ") + c.fault);
    Sensor(c.off, [&] { return (*printer).*c.sensor == 0; });
    EXPECT_EQ(health(1), opos::kSuccess);
    EXPECT_EQ(GetText(opos::kPropCheckHealthText), "Internal HCheck: Completed");
    // Compared whole and not searched, so any settings sent ahead of the test line would fail
    // this.
    EXPECT_EQ(SentBy([&] { EXPECT_EQ(health(2), opos::kSuccess); }), "External HCheck\n");
    EXPECT_EQ(GetText(opos::kPropCheckHealthText), "External HCheck: Completed");
  }
}

// Low paper is a warning and not a fault: the sensor is set and the call still succeeds. The text
// is searched for because settings may be sent ahead of it.
TEST_F(PrintingCalls, NearEndPrints) {
  Sensor("paper near", [&] { return printer->RecNearEnd == 1; });
  const std::string sent = SentBy([&] {
    EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("near end\n")}), opos::kSuccess);
  });
  EXPECT_NE(sent.find("near end\n"), std::string::npos);
}

TEST_F(PrintingCalls, ATransactionCollectsAndSendsTheSameBytesAtItsEnd) {
  // Mixes text, a bar code and a cut, 33 calls in all (1 header, 30 lines, 1 bar code, 1 cut), so
  // that the transaction has to keep different kinds of output in order.
  const auto receipt = [&] {
    EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("header\n")}), opos::kSuccess);
    for (int line = 1; line <= 30; ++line) {
      EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, "line " + std::to_string(line) + "\n"}),
                opos::kSuccess);
    }
    EXPECT_EQ(test::CallLong(*printer, "PrintBarCode",
                             {std::int32_t{2}, std::string("123456789012"), std::int32_t{104}, std::int32_t{50},
                              std::int32_t{300}, std::int32_t{-2}, std::int32_t{-13}}),
              opos::kSuccess);
    EXPECT_EQ(test::CallLong(*printer, "CutPaper", {std::int32_t{100}}), opos::kSuccess);
  };
  // The settings a call sends depend on what the printer holds: each receipt here starts
  // where a plain line leaves the printer after a receipt.
  const auto plainLine = [&] {
    EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("at once\n")}), opos::kSuccess);
  };
  // This first receipt is not measured. With the plain line after it, it brings the printer to the
  // state from which the later receipts also start.
  receipt();
  plainLine();
  // The reference for the whole test: the bytes of the receipt when each call prints at once. Both
  // transactions below must give exactly these.
  const std::string direct = SentBy(receipt);
  ASSERT_NE(direct, "");
  ASSERT_EQ(Transaction(kStart), opos::kSuccess);
  // Each call still answers kSuccess inside the receipt, although nothing goes out until the end.
  EXPECT_EQ(SentBy(receipt), "") << "collected, not sent";
  EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{1}, std::string("journal\n")}), opos::kIllegal)
      << "each call answers as it would";
  // This line also does the work of plainLine for the transaction. It is the last thing printed
  // before the collected receipt, so the receipt starts from the same settings as direct did.
  EXPECT_NE(SentBy([&] {
              EXPECT_EQ(test::CallLong(*printer, "PrintImmediate", {std::int32_t{2}, std::string("at once\n")}),
                        opos::kSuccess);
            }).find("at once\n"),
            std::string::npos)
      << "PrintImmediate prints at once, also in a transaction";
  EXPECT_EQ(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kSuccess); }), direct);
  // Ending when no transaction is open is not an error. It succeeds and sends nothing, so the
  // first end must have emptied what was collected.
  EXPECT_EQ(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kSuccess); }), "") << "nothing left to send";

  // With AsyncMode 1 the calls are collected at once and the end is one request.
  plainLine();
  test::Call(*printer, "SetPropertyNumber", {kAsyncMode, std::int32_t{1}});
  ASSERT_EQ(Transaction(kStart), opos::kSuccess);
  EXPECT_EQ(SentBy(receipt), "");
  // The wait is inside the measured run because the end returns before the queued output is done.
  // The count must be exactly 1: the 33 collected calls raise no completions of their own.
  const std::string queued = SentBy([&] {
    EXPECT_EQ(Transaction(kEnd), opos::kSuccess);
    ASSERT_TRUE(test::PumpUntil([&] { return Completions() == 1; }));
  });
  EXPECT_EQ(queued, direct);
}

TEST_F(PrintingCalls, TransactionControlsAndWhatDropsAnOpenTransaction) {
  struct Case {
    std::int32_t station, control, result;
  };
  // The result 106 is the value of kIllegal. The rows try an unknown control (99 and 0) on the
  // receipt, then valid controls on stations 1 and 3, so each row is wrong in one argument.
  for (const Case c : {Case{2, 99, 106}, Case{1, kStart, 106}, Case{3, kEnd, 106}, Case{2, 0, 106}}) {
    EXPECT_EQ(test::CallLong(*printer, "TransactionPrint", {c.station, c.control}), c.result)
        << c.station << "," << c.control;
  }
  ASSERT_EQ(Transaction(kStart), opos::kSuccess);
  ASSERT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("dropped\n")}), opos::kSuccess);
  // Release must throw away the open transaction. After the new claim an end still succeeds, but
  // the collected line must not appear, or it would print on a receipt started later.
  ASSERT_EQ(test::CallLong(*printer, "Release"), opos::kSuccess);
  Claim();
  EXPECT_EQ(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kSuccess); }).find("dropped"), std::string::npos);
}

// A refused end must not lose the collected output. The application can close the cover and simply
// end again, without a new start and without repeating its print calls.
TEST_F(PrintingCalls, ATransactionEndRefusedByTheCoverStaysOpenUntilTheCoverCloses) {
  ASSERT_EQ(Transaction(kStart), opos::kSuccess);
  ASSERT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("kept\n")}), opos::kSuccess);
  Sensor("cover open", [&] { return printer->CoverOpen == 1; });
  EXPECT_EQ(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kExtended); }), "");
  EXPECT_EQ(Get(opos::kPropResultCodeExtended), opos::kExtendedCoverOpen);
  Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
  EXPECT_NE(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kSuccess); }).find("kept\n"), std::string::npos);
}

// A BMP's bytes as a string under each BinaryConversion.
std::string Converted(const std::vector<std::uint8_t>& bytes, std::int32_t conversion) {
  std::string text;
  // For the byte 0xBF, no conversion gives the byte itself, nibbles give the two characters 0x3B
  // and 0x3F (";?"), and decimal gives "191". The text is therefore one, two or three times as
  // long as the data.
  for (const std::uint8_t b : bytes) {
    if (conversion == opos::kBinaryConversionNone) {
      text += static_cast<char>(b);
    } else if (conversion == opos::kBinaryConversionNibble) {
      text += static_cast<char>(0x30 + (b >> 4));
      text += static_cast<char>(0x30 + (b & 0x0F));
    } else {
      // Three digits and the closing zero. The padding matters, since the decimal form has no
      // separators: 7 must become "007".
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(b));
      text += digits;
    }
  }
  return text;
}

TEST_F(PrintingCalls, PrintMemoryBitmapPrintsWhatPrintBitmapPrintsOfTheSameFile) {
  // The same bytes go to the file and into the memory calls, so a difference on the line can only
  // come from the way they were handed over.
  const std::vector<std::uint8_t> bmp = test::MakeBmp(40, 24, 1, [](int x, int y) { return (x * y) % 5 == 0; });
  const std::string file = test::DriveC() + "/memory.bmp";
  test::WriteFile(file, bmp);
  const auto printFile = [&] {
    EXPECT_EQ(test::CallLong(*printer, "PrintBitmap", {std::int32_t{2}, file, std::int32_t{-11}, std::int32_t{-2}}),
              opos::kSuccess);
  };
  printFile();  // the justification is set from then on: each picture after it finds it so
  const std::string fromFile = SentBy(printFile);
  ASSERT_NE(fromFile, "");
  for (const std::int32_t conversion :
       {opos::kBinaryConversionNone, opos::kBinaryConversionNibble, opos::kBinaryConversionDecimal}) {
    // Setting a property gives no result that is checked here, so the result code is read right
    // after it and then the value itself.
    test::Call(*printer, "SetPropertyNumber", {opos::kPropBinaryConversion, conversion});
    EXPECT_EQ(Get(opos::kPropResultCode), opos::kSuccess) << "BinaryConversion is writable";
    EXPECT_EQ(Get(opos::kPropBinaryConversion), conversion);
    const std::string fromMemory = SentBy([&] {
      EXPECT_EQ(test::CallLong(*printer, "PrintMemoryBitmap",
                               {std::int32_t{2}, Converted(bmp, conversion), opos::kMemoryBitmapBmp, std::int32_t{-11},
                                std::int32_t{-2}}),
                opos::kSuccess)
          << conversion;
    });
    // The comparison is exact: the way the bytes were encoded for the call must leave no trace in
    // what is printed.
    EXPECT_EQ(fromMemory, fromFile) << "conversion " << conversion;
  }
  struct Refused {
    const char* what;
    std::int32_t conversion, type;
    std::string data;
  };
  // Each row has one thing wrong. The first passes a good BMP under type 2, so it is the type that
  // is refused. "@" is 0x40, one above the highest nibble character 0x3F, and 256 is one more than
  // a byte holds.
  const Refused refused[] = {
      {"a JPEG", opos::kBinaryConversionNone, 2, Converted(bmp, 0)},
      {"odd nibbles", opos::kBinaryConversionNibble, 1, "0"},
      {"a nibble out of range", opos::kBinaryConversionNibble, 1, "0@"},
      {"a decimal over 255", opos::kBinaryConversionDecimal, 1, "256"},
      {"no BMP", opos::kBinaryConversionNone, 1, "not a picture"},
  };
  for (const Refused& r : refused) {
    test::Call(*printer, "SetPropertyNumber", {opos::kPropBinaryConversion, r.conversion});
    // The data has to be checked before anything is sent, or a picture found bad halfway would
    // leave part of it on the line.
    EXPECT_EQ(SentBy([&] {
                EXPECT_EQ(test::CallLong(*printer, "PrintMemoryBitmap",
                                         {std::int32_t{2}, r.data, r.type, std::int32_t{-11}, std::int32_t{-2}}),
                          opos::kIllegal)
                    << r.what;
              }),
              "")
        << r.what;
  }
  // The value 3 is none of the three conversions accepted above, so the property refuses it when
  // it is set and not at the next print.
  test::Call(*printer, "SetPropertyNumber", {opos::kPropBinaryConversion, std::int32_t{3}});
  EXPECT_EQ(Get(opos::kPropResultCode), opos::kIllegal);
}

TEST_F(PrintingCalls, WhatThisPrinterDoesNotDoAnswers106WithItsCapabilityZero) {
  struct Case {
    const char* method;
    std::vector<Value> args;
  };
  const Case cases[] = {
      {"CompareFirmwareVersion", {std::string("C:\\fw.bin"), std::int32_t{0}}},
      {"UpdateFirmware", {std::string("C:\\fw.bin")}},
      // Outside a page there is no page to print or clear.
      {"ClearPrintArea", {}},
      {"PageModePrint", {std::int32_t{3}}},
  };
  // The printer is open, claimed and enabled here, so kIllegal comes from the methods themselves
  // and not from the state of the service.
  for (const Case& c : cases) EXPECT_EQ(test::CallLong(*printer, c.method, c.args), opos::kIllegal) << c.method;
  EXPECT_EQ(Get(opos::kPropCapCompareFirmwareVersion), 0);
  EXPECT_EQ(Get(opos::kPropCapUpdateFirmware), 0);
  EXPECT_EQ(Get(opos::kPropCapStatisticsReporting), 1);
  EXPECT_EQ(Get(opos::kPropCapUpdateStatistics), 1);
  // The version is coded as major times 1000000 plus minor times 1000, so 1.10 is 1000000 + 10000
  // = 1010000.
  EXPECT_EQ(Get(8), 1010000) << "service version 1.10";
  // After Close the same calls answer kClosed, so the test for an open service comes before the
  // one that gives kIllegal.
  printer->Close();
  for (const Case& c : cases) EXPECT_EQ(test::CallLong(*printer, c.method, c.args), opos::kClosed) << c.method;
}

// The value of one statistic in a report.
std::int64_t Statistic(const std::string& xml, const std::string& name) {
  // The closing tag is part of the search text, so a name is not found inside a longer one. The
  // number after it ends at the next tag, where stoll stops reading. A name that is absent gives
  // -1, which no counter in these tests reaches.
  const std::string at = "<Name>" + name + "</Name><Value>";
  const std::size_t start = xml.find(at);
  if (start == std::string::npos) return -1;
  return std::stoll(xml.substr(start + at.size()));
}

// A file that does not exist reads as an empty string. The damaged file test relies on this to
// show that no copy was set aside.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a report is well-formed XML (read by Python's parser).
bool WellFormed(const std::string& xml) {
  const std::string path = test::DriveC() + "/report.xml";
  // The stream is a temporary that closes at the end of this statement, so the report is
  // completely on disk before the parser starts.
  std::ofstream(path, std::ios::binary) << xml;
  const std::string command =
      "/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + path;
  return std::system(command.c_str()) == 0;
}

TEST_F(PrintingCalls, StatisticsGrowByWhatWasPrintedAndSurviveARestart) {
  // RetrieveStatistics takes the names and gives the report back in the same argument. The call is
  // made through CallByName with a vector kept here, so that the replaced args[0] can be read
  // afterwards.
  const auto retrieve = [](CPOSPrinter& object, const std::string& names) {
    std::vector<Value> args{names};
    Value result;
    EXPECT_EQ(object.CallByName("RetrieveStatistics", args, result), CCmdTarget::CallStatus::Ok);
    EXPECT_EQ(std::get<std::int32_t>(result), opos::kSuccess) << names;
    return std::get<std::string>(args[0]);
  };
  // The counters live in a file that outlasts the object, so they are set to 0 before anything is
  // counted.
  ASSERT_EQ(test::CallLong(*printer, "ResetStatistics", {std::string("")}), opos::kSuccess);
  const std::string empty = retrieve(*printer, "");
  EXPECT_TRUE(WellFormed(empty)) << empty;
  EXPECT_NE(empty.find("<DeviceCategory UPOS=\"POSPrinter\"/>"), std::string::npos) << empty;
  EXPECT_NE(empty.find("<ModelName>KD-R310</ModelName>"), std::string::npos);
  EXPECT_NE(empty.find("<Interface>RS232</Interface>"), std::string::npos);
  EXPECT_EQ(Statistic(empty, "ReceiptLinePrintedCount"), 0);

  // This gives 3 lines and 3 + 3 + 5 = 11 characters. Neither the line feeds nor the bytes of the
  // escape sequence add to the character count.
  ASSERT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("one\ntwo\n\x1b|bCthree\n")}),
            opos::kSuccess);
  ASSERT_EQ(test::CallLong(*printer, "CutPaper", {std::int32_t{100}}), opos::kSuccess);
  ASSERT_EQ(test::CallLong(*printer, "PrintBarCode",
                           {std::int32_t{2}, std::string("123456789012"), std::int32_t{104}, std::int32_t{50},
                            std::int32_t{300}, std::int32_t{-2}, std::int32_t{-13}}),
            opos::kSuccess);
  // One opening of the cover and one refused call: the first goes to the cover counter and the
  // second to FailedPrintCount, and the refused text adds neither a line nor characters.
  Sensor("cover open", [&] { return printer->CoverOpen == 1; });
  EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("refused\n")}), opos::kExtended);
  Sensor("cover closed", [&] { return printer->CoverOpen == 0; });
  const std::string printed = retrieve(*printer, "");
  EXPECT_TRUE(WellFormed(printed)) << printed;
  EXPECT_EQ(Statistic(printed, "ReceiptLinePrintedCount"), 3);
  EXPECT_EQ(Statistic(printed, "ReceiptCharacterPrintedCount"), 11) << "escape sequences are not characters";
  EXPECT_EQ(Statistic(printed, "PaperCutCount"), 1);
  EXPECT_EQ(Statistic(printed, "BarcodePrintedCount"), 1);
  EXPECT_EQ(Statistic(printed, "ReceiptCoverOpenCount"), 1);
  EXPECT_EQ(Statistic(printed, "FailedPrintCount"), 1);
  EXPECT_NE(printed.find("<ManufacturerSpecific><Name>FailedPrintCount</Name>"), std::string::npos);

  // Another object (as after a restart) reads the same counters.
  printer->Close();
  Ref<CPOSPrinter> restarted = MakeRef<CPOSPrinter>();
  ASSERT_EQ(restarted->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(restarted->Claim(0), opos::kSuccess);
  restarted->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  // A single name and a group can be asked for together. The group brings in
  // ReceiptLinePrintedCount but not FailedPrintCount, which the report lists as manufacturer
  // specific.
  const std::string again = retrieve(*restarted, "PaperCutCount,U_");
  EXPECT_EQ(Statistic(again, "PaperCutCount"), 1);
  EXPECT_EQ(Statistic(again, "ReceiptLinePrintedCount"), 3);
  EXPECT_EQ(Statistic(again, "FailedPrintCount"), -1) << "not a standard statistic";

  struct Change {
    const char* method;
    std::string argument;
    std::int32_t result;
    const char* name;
    std::int64_t value;
  };
  // The rows build on one another. An update sets a value and does not add to it, so PaperCutCount
  // goes from 1 to 7 and not to 8. The 40 set in the first row must still be there after the three
  // refused rows, and the last row clears it.
  const Change changes[] = {
      {"UpdateStatistics", "ReceiptLinePrintedCount=40,PaperCutCount=7", 0, "PaperCutCount", 7},
      {"ResetStatistics", "PaperCutCount", 0, "PaperCutCount", 0},
      {"UpdateStatistics", "M_=5", 0, "BitmapPrintedCount", 5},
      {"UpdateStatistics", "NoSuchCount=1", 106, "ReceiptLinePrintedCount", 40},
      {"UpdateStatistics", "ReceiptLinePrintedCount=x", 106, "ReceiptLinePrintedCount", 40},
      {"ResetStatistics", "NoSuchCount", 106, "ReceiptLinePrintedCount", 40},
      {"ResetStatistics", "U_", 0, "ReceiptLinePrintedCount", 0},
  };
  for (const Change& c : changes) {
    EXPECT_EQ(test::CallLong(*restarted, c.method, {c.argument}), c.result) << c.method << " " << c.argument;
    EXPECT_EQ(Statistic(retrieve(*restarted, ""), c.name), c.value) << c.method << " " << c.argument;
  }
  restarted->Close();
}

// Counts are gathered in memory and reach the file, for every other reader, when their
// object saves, reports or changes its counters, or ends.
TEST_F(PrintingCalls, CountsHeldInMemoryReachTheFile) {
  static constexpr StatisticsCounter kCounters[] = {{"TestCount", true}};
  const StatisticsIdentity identity{"POSPrinter", "StatisticsTest", "RS232"};
  // A second object with the same identity stands for another reader. It sees what is in the file
  // and nothing that the counting object still holds.
  DeviceStatistics reader(identity, kCounters);
  const auto read = [](DeviceStatistics& statistics) {
    std::string report = "TestCount";
    EXPECT_EQ(statistics.Retrieve(report), opos::kSuccess);
    return Statistic(report, "TestCount");
  };
  ASSERT_EQ(reader.Reset(""), opos::kSuccess);
  // Held by a pointer so that the last step can end the object while the reader lives on.
  auto counting = std::make_unique<DeviceStatistics>(identity, kCounters);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::int64_t seen;
  };
  // Traced through: 2 held reads as 0 and as 2 once saved, and 3 more give 5. The next single
  // count stays in memory because the refused reset writes nothing. The update then replaces it,
  // giving 7 and not 8, and the 4 added last reach the file when the object ends, giving 11. The
  // steps must follow quickly, since the timer would otherwise save a held count early.
  const Step steps[] = {
      {"a count held in memory", [&] { counting->Add("TestCount", 2); }, 0},
      {"saved", [&] { counting->Save(); }, 2},
      {"its own report",
       [&] {
         counting->Add("TestCount", 3);
         EXPECT_EQ(read(*counting), 5);
       },
       5},
      {"a refused change", [&] { counting->Add("TestCount"), counting->Reset("NoSuchCount"); }, 5},
      {"a change of the counters", [&] { counting->Update("U_=7"); }, 7},
      {"the object ends", [&] { counting->Add("TestCount", 4), counting.reset(); }, 11},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(read(reader), step.seen) << step.what;
  }
}

// Counts held in memory reach the file by a timer, without anything else happening: a
// process killed while counting loses no more than the last moment's counts.
TEST_F(PrintingCalls, HeldCountsReachTheFileByThemselves) {
  static constexpr StatisticsCounter kCounters[] = {{"TestCount", true}};
  const StatisticsIdentity identity{"POSPrinter", "StatisticsTest", "RS232"};
  DeviceStatistics reader(identity, kCounters);
  ASSERT_EQ(reader.Reset(""), opos::kSuccess);
  const std::string path = platform::posix::MapPath(DeviceStatistics::FilePath());
  DeviceStatistics counting(identity, kCounters);
  // The second round shows that the timer works again after it has fired once: the file must show
  // 5 and then 10.
  for (int round = 1; round <= 2; ++round) {
    counting.Add("TestCount", 5);
    // The line feed is part of the search, so a value that merely begins with these digits does
    // not match.
    const std::string line = "StatisticsTest.TestCount=" + std::to_string(5 * round) + "\n";
    EXPECT_TRUE(test::WaitUntil([&] { return ReadWhole(path).find(line) != std::string::npos; })) << round;
  }
}

// A process killed while it counts, or after it counted, loses at most the counts of its
// last second (counts used to wait for a later count to be saved).
TEST_F(PrintingCalls, AProcessKilledWhileCountingLosesAtMostItsLastSecond) {
  static constexpr StatisticsCounter kCounters[] = {{"TestCount", true}};
  const StatisticsIdentity identity{"POSPrinter", "StatisticsTest", "RS232"};
  // A new object for each reading, so the value comes from the file and not from something an
  // earlier reader kept.
  const auto read = [&] {
    DeviceStatistics reader(identity, kCounters);
    std::string report = "TestCount";
    EXPECT_EQ(reader.Retrieve(report), opos::kSuccess);
    return Statistic(report, "TestCount");
  };
  {
    DeviceStatistics reader(identity, kCounters);
    ASSERT_EQ(reader.Reset(""), opos::kSuccess);
  }
  struct Kill {
    const char* counts;
    const char* after;  // the output line it is killed after
    std::uint32_t waitMs;
  };
  // A loaded machine (a sanitizer build) may take a while over the second to write.
  constexpr std::uint64_t kSlackMs = 1000;
  // The first and last rows wait longer than the save time and the slack together, so everything
  // counted must be in the file. The two in the middle kill the process while it still counts,
  // when some loss is allowed. The space after the number keeps "counted 10 " from matching 100.
  const Kill kills[] = {{"40", "counted 40 ", kSaveAfterMs + kSlackMs + 500},
                        {"3000", "counted 1500 ", 0},
                        {"3000", "counted 2500 ", 300},
                        {"10", "counted 10 ", kSaveAfterMs + kSlackMs + 500}};
  std::int64_t before = 0;
  for (const Kill& k : kills) {
    test::PeerProcess peer({"count", k.counts});
    ASSERT_TRUE(peer.WaitForOutput(k.after));
    platform::SleepMs(k.waitMs);
    peer.Kill();
    // This is compared with the times the process printed, so both must come from the same clock.
    const std::uint64_t killed = platform::MonotonicMs();
    // Waiting for the end first means that the output read below is complete.
    peer.Wait();
    // What it had counted a second (and the slack) before it died is in the file.
    std::int64_t old = 0, counted = 0;
    std::istringstream lines(peer.Output());
    for (std::string word; lines >> word;) {
      std::uint64_t at = 0;
      lines >> counted >> at;
      // Counts and times rise together, so old ends as the highest count that was due to be saved
      // before the kill.
      if (at + kSaveAfterMs + kSlackMs <= killed) old = counted;
    }
    // The counter is never reset between the processes, so what earlier ones left in the file is
    // taken off.
    const std::int64_t saved = read() - before;
    EXPECT_GE(saved, old) << k.counts << " killed after " << k.after;
    // The file may be slightly ahead of the last line printed, because the process can count on
    // before it prints again. More than 10 ahead would mean that counts were added twice.
    EXPECT_LE(saved, counted + 10) << k.counts << " killed after " << k.after;
    before += saved;
  }
}

// The file is read whole or refused whole: a file this module would not have written is
// set aside (with a trace line) and counting starts anew; a long one that is whole is
// read right, a number across the first 64 KB too.
TEST_F(PrintingCalls, TheStatisticsFileIsReadWholeOrSetAside) {
  static constexpr StatisticsCounter kCounters[] = {{"TestCount", true}};
  const StatisticsIdentity identity{"POSPrinter", "StatisticsTest", "RS232"};
  const std::string path = platform::posix::MapPath(DeviceStatistics::FilePath());
  const std::string count = "StatisticsTest.TestCount=";
  std::string longFile;
  // Filler lines bring the file close to 64 KB so that the wanted line crosses that mark. Each
  // filler key contains the length so far, which makes it unique; a repeated key would have the
  // file set aside as damaged.
  while (longFile.size() + count.size() + 4 < 65536)
    longFile += "Other.Count" + std::to_string(longFile.size()) + "=1\n";
  longFile += count + "123456789\n";
  while (longFile.size() < 100 * 1024) longFile += "Other.Count" + std::to_string(longFile.size()) + "=2\n";
  struct Case {
    const char* what;
    std::string file;
    std::int64_t read;  // -1: damaged
  };
  // An empty file and carriage returns are accepted. A last line without its line feed is taken as
  // cut short, because "12" could be the start of a longer number.
  const Case cases[] = {
      {"a file of 100 KB", longFile, 123456789},
      {"an empty file", "", 0},
      {"lines with carriage returns", count + "7\r\n", 7},
      {"cut short", count + "12", -1},
      {"a number too large", count + "123456789012345678901234567890\n", -1},
      {"a line of something else", count + "3\ngarbage\n", -1},
      {"a value that is no number", count + "3x\n", -1},
      {"a key twice", count + "3\n" + count + "4\n", -1},
      {"larger than the file can grow", std::string(1100000, '\n'), -1},
  };
  for (const Case& c : cases) {
    // A copy set aside in an earlier round would otherwise be taken for one from this round.
    std::remove((path + ".damaged").c_str());
    std::ofstream(path, std::ios::binary) << c.file;
    const test::TraceWatch trace;
    {
      // The block ends the object before the file is looked at below, and ending it is what writes
      // the count just added.
      DeviceStatistics statistics(identity, kCounters);
      std::string report = "TestCount";
      ASSERT_EQ(statistics.Retrieve(report), opos::kSuccess) << c.what;
      EXPECT_EQ(Statistic(report, "TestCount"), std::max<std::int64_t>(c.read, 0)) << c.what;
      statistics.Add("TestCount");
    }
    const bool damaged = c.read < 0;
    EXPECT_EQ(trace.Added().find("Statistics file damaged, kept as ") != std::string::npos, damaged) << c.what;
    // The copy must hold the old file byte for byte, so nothing is lost by starting anew. A file
    // that was accepted leaves no copy.
    EXPECT_EQ(ReadWhole(path + ".damaged"), damaged ? c.file : "") << c.what;
    // Counting goes on from what was read: 7 becomes 8, and a damaged file starts at 0 and becomes
    // 1.
    EXPECT_NE(ReadWhole(path).find(count + std::to_string(std::max<std::int64_t>(c.read, 0) + 1) + "\n"),
              std::string::npos)
        << c.what << ": the next count is saved";
  }
}

// The application's own bytes (unmapped text, or passed through by ESC|#E) reach the
// printer as they are, so the data can hold printer commands of its own. One that it
// leaves open beyond what the next sender ends in a moment (here a raster image header
// announcing megabytes, from a fuzz run whose next call never returned) is refused with
// nothing sent; a short one is ended by the next sender as before.
TEST_F(PrintingCalls, DataThatLeavesAPrinterCommandOpenIsRefusedWithNothingSent) {
  // The literals are split because "a" and "3" are hexadecimal digits and would be drawn into the
  // \x1b before them. The zero byte is added as a string of its own, since it would end a C
  // literal. The result is ESC a 0 followed by ESC 3 24.
  const std::string preamble =
      "\x1b"
      "a" +
      std::string(1, '\0') +
      "\x1b"
      "3\x18";
  const std::string sizeReset = "\x1d!" + std::string(1, '\0');
  const std::string zero(1, '\0');
  struct Case {
    const char* what;
    std::string data;
    std::int32_t result;
    std::string sent;  // what the call puts on the line, and the next call's filler
  };
  // In the second row "@" is 64 and is followed by a zero high byte, so 64 x 64 = 4096 bytes stay
  // open. In the last row GS ( is left without its function and length. The size reset 1D 21 00
  // supplies them: 1D as the function and 21 00 as a length of 33, hence the 33 zero bytes that
  // the next call sends first.
  const Case cases[] = {
      {"the fuzz run's first call (GS v 0 of 12629 x 18500 bytes)",
       "\x1b\xea\x80\x80t\x1d\x1bPv0vU1DH4C1BP\x1bLV\x1b\x1b", opos::kIllegal, ""},
      {"a raster header of 64 x 64 bytes, no data", "\x1dv00@" + zero + "@" + zero, opos::kIllegal, ""},
      {"a command the data completes", "a\x1dV1", opos::kSuccess, preamble + "a\x1dV1" + sizeReset},
      {"a short command left open (GS ( whose length the size reset gives)", "total\x1d(", opos::kSuccess,
       preamble + "total\x1d(" + sizeReset + std::string(0x21, '\0')},
  };
  // The application's own bytes reach the printer unmapped (MapCharacterSet 0) or through
  // ESC|#E.
  const auto passedThrough = [](const std::string& data) {
    // The escape sequence counts characters, so the UTF-8 continuation bytes 0x80 to 0xBF are left
    // out. "total" with GS and "(" makes 7, giving ESC|7E before the data.
    const auto characters = std::count_if(data.begin(), data.end(), [](char b) { return (b & 0xC0) != 0x80; });
    return "\x1b|" + std::to_string(characters) + "E" + data;
  };
  for (const bool mapped : {false, true}) {
    test::Call(*printer, "SetPropertyNumber", {opos::kPropMapCharacterSet, std::int32_t{mapped ? 1 : 0}});
    // Passed through, the fuzz run's ESC bytes stay and the printer reads its data otherwise.
    for (const Case& c : std::span(cases).subspan(mapped ? 1 : 0)) {
      const std::string what = std::string(mapped ? "passed through: " : "unmapped: ") + c.what;
      const test::TraceWatch trace;
      std::int32_t result = -1;
      // Bytes the driver did not compose go out as they are, after the settings the calls
      // before asked for; nothing is known of the printer after them, so the next call
      // sends every setting it needs (printer_modes.h).
      std::string expected;
      const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
      // Both calls are measured as one piece, because the bytes that end an open command are sent
      // by the second call and not by the one that left it open.
      const std::string sent = SentBy([&] {
        // Taken before the call, since printing changes what the printer is known to hold, and the
        // expected settings follow from the state before.
        PrinterModes before = printer->PrinterHolds();
        result = test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, mapped ? passedThrough(c.data) : c.data});
        // For refused data nothing is added, so the whole of what is sent must be the next line.
        if (result == opos::kSuccess) expected = text(OwedSettings(before)) + c.sent;
        PrinterModes after = printer->PrinterHolds();
        test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("next\n")});
        const std::string next = preamble + "next\n" + sizeReset;
        // Unmapped, "next" is the application's own bytes too.
        expected += mapped ? text(ComposeSettings(std::vector<std::uint8_t>(next.begin(), next.end()), after))
                           : text(OwedSettings(after)) + next;
      });
      EXPECT_EQ(result, c.result) << what;
      EXPECT_EQ(sent, expected) << what;
      const bool traced = trace.Added().find("Print data leaves a printer command open") != std::string::npos;
      // A refusal is always traced and an accepted call never is, so the reason can be found in
      // the log.
      EXPECT_EQ(traced, c.result != opos::kSuccess) << what;
    }
  }
  test::Call(*printer, "SetPropertyNumber", {opos::kPropMapCharacterSet, std::int32_t{0}});
  // Each call of a transaction leaves only a little open, but together they open much.
  EXPECT_EQ(Transaction(kStart), opos::kSuccess);
  // The collected calls are accepted one by one, and the check of the whole comes at the end. It
  // answers kIllegal and sends nothing.
  EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("\x1dv00")}), opos::kSuccess);
  EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("zz")}), opos::kSuccess);
  EXPECT_EQ(SentBy([&] { EXPECT_EQ(Transaction(kEnd), opos::kIllegal); }), "");
  // Queued, the data is refused at once.
  test::Call(*printer, "SetPropertyNumber", {kAsyncMode, std::int32_t{1}});
  // With AsyncMode 1 the answer still comes from the call itself and not from a later event.
  EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, cases[0].data}), opos::kIllegal);
  test::Call(*printer, "SetPropertyNumber", {kAsyncMode, std::int32_t{0}});
  // The line goes out at once and without filler bytes. So the refused transaction is no longer
  // open, unlike one refused by the cover, and none of the refused data left a command to be
  // ended.
  EXPECT_EQ(SentBy([&] {
              EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("x")}), 0);
            }),
            preamble + "x" + sizeReset);
}

}  // namespace
}  // namespace kd
