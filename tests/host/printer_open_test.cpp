// OpenService: the registry configuration, its defaults, the failures and their trace.
#include <gtest/gtest.h>

#include "base/opos.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

// An open that gets as far as the trace writes exactly this, with CR CR LF line ends. The tests
// compare it whole, so one extra trace line from OpenService fails them.
constexpr const char kOpenBanner[] = "==============================\r\r\nOpen\r\r\n";

// A test first installs registry text with test::UseRegistry and then opens, because OpenService
// takes its configuration from there. GoogleTest builds a new fixture for each test, so the
// printer starts closed. Loops that open several times make their own printer, since an open one
// refuses a second open.
class PrinterOpen : public ::testing::Test {
 protected:
  std::int32_t Open(const std::string& device = "Receipt") { return printer->OpenService("POSPrinter", device); }
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PrinterOpen, ReadsTheDeviceKeyAndDefaultsTheOptionalValues) {
  test::UseRegistry(test::PrinterKey("Receipt"));
  // Started right before the open, so that Added() holds what this one call wrote.
  const test::TraceWatch trace;
  ASSERT_EQ(Open(), opos::kSuccess);
  EXPECT_EQ(trace.Added(), kOpenBanner);
  EXPECT_EQ(printer->Opened, 1);
  EXPECT_EQ(printer->DeviceName, "Receipt");
  EXPECT_EQ(printer->PortName, "COM3");
  EXPECT_EQ(printer->LineSettings, "9600,N,8,1");
  // The parity text is kept as configured, next to the N that stands in LineSettings.
  EXPECT_EQ(printer->ParityText, "None");
  EXPECT_EQ(printer->CharacterSet, 997) << "Unicode when the configuration names no table";
  EXPECT_EQ(printer->CharacterSetList,
            "437,737,775,850,852,855,857,858,860,862,863,864,865,866,874,1048,1250,1251,1252,1253,1254,1255,1256,1257,"
            "1258,997");
  EXPECT_EQ(printer->MapCharacterSet, 1);
  EXPECT_EQ(printer->TextFace, "") << "a face for each script";
  EXPECT_EQ(printer->RecLineChars, 42);
  EXPECT_EQ(printer->RecLineCharsList, "42,56");
  EXPECT_EQ(printer->RecLinesToPaperCut, 5);
  EXPECT_EQ(printer->CapRecBarCode, 1);
  EXPECT_EQ(printer->CapCharacterSet, 997);
  EXPECT_EQ(printer->CapMapCharacterSet, 1);
  EXPECT_EQ(printer->CapSlpPresent, 0);
  EXPECT_EQ(printer->CapPowerReporting, 1);
}

TEST_F(PrinterOpen, OptionalValuesOverrideTheDefaults) {
  // The second argument adds values to the key. A number is read from the start of the text:
  // leading blanks are skipped and reading stops at the first other character, so "  858abc" gives
  // 858. "x7" has no digits at its start and gives 0, not the default of 5.
  test::UseRegistry(test::PrinterKey("Receipt",
                                     "\"DefaultCharacterSet\"=\"  858abc\"\n\"RecLineChars\"=\"56\"\n"
                                     "\"CharacterSetList\"=\"858\"\n\"RecLineCharsList\"=\"56\"\n"
                                     "\"RecLinesToPaperCut\"=\"x7\"\n\"TextFont\"=\"Noto Serif\"\n"));
  ASSERT_EQ(Open(), opos::kSuccess);
  EXPECT_EQ(printer->CharacterSet, 858);
  EXPECT_EQ(printer->RecLineChars, 56);
  EXPECT_EQ(printer->CharacterSetList, "858,997") << "Unicode is always there";
  EXPECT_EQ(printer->RecLineCharsList, "56");
  EXPECT_EQ(printer->RecLinesToPaperCut, 0) << "text that is no number reads 0";
  EXPECT_EQ(printer->TextFace, "Noto Serif") << "the face drawn runs are drawn in";
}

// What the printer cannot print is left out; values it cannot take fall back.
TEST_F(PrinterOpen, ConfiguredValuesThePrinterCannotServe) {
  // One configuration and what the printer holds after it; values is registry text added to the
  // required ones.
  struct ConfigCase {
    const char* values;
    std::int32_t characterSet;
    const char* characterSetList;
    std::int32_t recLineChars;
    const char* recLineCharsList;
  };
  // In the first row 255, 932 and the second 866 drop out and 997 is appended, giving
  // "437,866,997". The default 932 is then not listed, so the set becomes 437, not 997. 100
  // characters exceed the limit of 56 and fall back to 42. The second row keeps nothing of either
  // list: the character sets shrink to 997 alone, while the line lengths return to "42,56". The
  // third shows that lengths other than 42 and 56 are kept.
  const ConfigCase cases[] = {
      {"\"CharacterSetList\"=\"437,255,932,866,866\"\n\"DefaultCharacterSet\"=\"932\"\n\"RecLineChars\"=\"100\"\n"
       "\"RecLineCharsList\"=\"42,64,56\"\n",
       437, "437,866,997", 42, "42,56"},
      {"\"CharacterSetList\"=\"255\"\n\"RecLineChars\"=\"0\"\n\"RecLineCharsList\"=\"64\"\n", 997, "997", 42, "42,56"},
      {"\"DefaultCharacterSet\"=\"997\"\n\"RecLineChars\"=\"48\"\n\"RecLineCharsList\"=\"30,48\"\n", 997,
       "437,737,775,850,852,855,857,858,860,862,863,864,865,866,874,1048,1250,1251,1252,1253,1254,1255,1256,1257,1258,"
       "997",
       48, "30,48"},
  };
  for (const ConfigCase& c : cases) {
    test::UseRegistry(test::PrinterKey("Receipt", c.values));
    const auto fresh = MakeRef<CPOSPrinter>();
    ASSERT_EQ(fresh->OpenService("POSPrinter", "Receipt"), opos::kSuccess) << c.values;
    EXPECT_EQ(fresh->CharacterSet, c.characterSet) << c.values;
    EXPECT_EQ(fresh->CharacterSetList, c.characterSetList) << c.values;
    EXPECT_EQ(fresh->RecLineChars, c.recLineChars) << c.values;
    EXPECT_EQ(fresh->RecLineCharsList, c.recLineCharsList) << c.values;
  }
}

// An empty value counts as present, so the open succeeds. Only the baud rate reaches LineSettings
// here: "Even,7" stays in ProtocolText and the line remains N,8,1.
TEST_F(PrinterOpen, ParityAndProtocolMayHoldAnyTextAlsoEmpty) {
  test::UseRegistry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Receipt]\n"
      "\"Port\"=\"/dev/ttyS0\"\n\"Baudrate\"=\"115200\"\n\"Parity\"=\"\"\n\"Protocol\"=\"Even,7\"\n");
  ASSERT_EQ(Open(), opos::kSuccess);
  EXPECT_EQ(printer->LineSettings, "115200,N,8,1");
  EXPECT_EQ(printer->ProtocolText, "Even,7");
}

// The name of a required registry value and the line traced when it cannot be read.
struct MissingValue {
  const char* value;
  const char* trace;
};

class PrinterOpenMissing : public PrinterOpen, public ::testing::WithParamInterface<MissingValue> {};

// A required value absent, or stored as a number, gives 104 and its own trace line.
TEST_P(PrinterOpenMissing, GivesNoServiceAndItsTraceLine) {
  const std::string name = GetParam().value;
  // The empty replacement removes the value; the other keeps its name but stores a number instead
  // of text.
  for (const std::string& replacement : {std::string(), "\"" + name + "\"=dword:00000003\n"}) {
    std::string key = test::PrinterKey("Receipt");
    const std::size_t line = key.find("\"" + name + "\"=");
    // The length includes the newline, so that an empty replacement leaves no blank line. For
    // "Parity"="None" the newline is at offset 15 and 15 + 1 = 16 characters go.
    key.replace(line, key.find('\n', line) + 1 - line, replacement);
    test::UseRegistry(key);
    const auto fresh = MakeRef<CPOSPrinter>();
    const test::TraceWatch trace;
    EXPECT_EQ(fresh->OpenService("POSPrinter", "Receipt"), opos::kNoService) << replacement;
    EXPECT_EQ(trace.Added(), std::string(kOpenBanner) + GetParam().trace);
    EXPECT_EQ(fresh->Opened, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(RequiredValues, PrinterOpenMissing,
                         ::testing::Values(MissingValue{"Port", "No port number\r\r\n"},
                                           MissingValue{"Baudrate", "No Baudrate\r\r\n"},
                                           MissingValue{"Parity", "No Parity\r\r\n"},
                                           MissingValue{"Protocol", "No Protocol\r\r\n"}));

// Only the key of another device exists. Unlike a missing value, a missing key adds no line after
// the banner, and the name is already stored when the lookup fails.
TEST_F(PrinterOpen, MissingKeyGivesNoServiceWithoutTraceButKeepsTheName) {
  test::UseRegistry(test::PrinterKey("Other"));
  const test::TraceWatch trace;
  EXPECT_EQ(Open("Receipt"), opos::kNoService);
  EXPECT_EQ(trace.Added(), kOpenBanner);
  EXPECT_EQ(printer->DeviceName, "Receipt");
  EXPECT_EQ(printer->CapRecBitmap, 1) << "capabilities are set before the registry is read";
}

TEST_F(PrinterOpen, ASecondOpenIsRefusedAndChangesNothing) {
  // Both keys exist, so the refusal comes from the printer being open and not from a missing key.
  test::UseRegistry(test::PrinterKey("Receipt") + test::PrinterKey("Other"));
  ASSERT_EQ(Open("Receipt"), opos::kSuccess);
  const test::TraceWatch trace;
  EXPECT_EQ(Open("Other"), opos::kIllegal);
  EXPECT_EQ(trace.Added(), kOpenBanner);
  EXPECT_EQ(printer->DeviceName, "Receipt");
}

TEST_F(PrinterOpen, AFailedOpenKeepsWhatItStoredAndTheNextOneRunsInFull) {
  std::string key = test::PrinterKey("Receipt");
  // The size passed must be that of the whole line as PrinterKey writes it; another parity text
  // there would make this cut the wrong characters.
  key.replace(key.find("\"Parity\""), std::string("\"Parity\"=\"None\"\n").size(), "");
  test::UseRegistry(key);
  EXPECT_EQ(Open(), opos::kNoService);
  // Port and baud rate are stored before the missing parity ends the open, and nothing rolls them
  // back. Opened stays 0, so the same object can be opened again below.
  EXPECT_EQ(printer->PortName, "COM3");
  EXPECT_EQ(printer->LineSettings, "9600,N,8,1");
  test::UseRegistry(test::PrinterKey("Receipt", "\"RecLineChars\"=\"56\"\n"));
  EXPECT_EQ(Open(), opos::kSuccess);
  EXPECT_EQ(printer->RecLineChars, 56);
}

}  // namespace
}  // namespace kd
