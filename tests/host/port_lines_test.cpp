// Ports apart: each port's name, and two printers with a drawer each on two simulated
// ports, in one process and with a peer process on the second port. Nothing of one port
// (its block, its claims, its bytes, its news) reaches the other.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/opos.h"
#include "byte_strings.h"
#include "drawer/cash_drawer.h"
#include "port/shared_port.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Bytes;
using test::Cat;

TEST(PortNames, OneNameForEverySpellingOfAPort) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"COM5", "COM5"},
      {"com5", "COM5"},
      {"\\\\.\\COM5", "COM5"},
      {"\\\\?\\cOm5", "COM5"},
      {" COM5\t", "COM5"},
      {"COM12", "COM12"},
      {"COMX", "COMX"},
      {"com", "com"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/tmp/a/com1", "/tmp/a/com1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PortKey(c.name), c.key) << c.name;
  // Compares addresses, not names: two spellings must lead to the same object, or two users of one
  // port would not share its state.
  EXPECT_EQ(&SharedPort::Named("com7"), &SharedPort::Named("\\\\.\\COM7")) << "one port, one object";
  EXPECT_NE(&SharedPort::Named("COM7"), &SharedPort::Named("COM8"));
}

TEST(PortNames, ObjectNamesAreSafeAndKeepPortsApart) {
  EXPECT_EQ(PortObjectName("COM5"), "COM5");
  // Each '/' becomes _2F and '_' itself becomes _5F, while '-' stays. Escaping the escape
  // character keeps "/a_b" and "/a/b" apart.
  EXPECT_EQ(PortObjectName("/tmp/a-b_c"), "_2Ftmp_2Fa-b_5Fc");
  // 205 characters before escaping. The second path differs only in its last character, so a name
  // that was merely cut off would be the same for both.
  const std::string longPath = "/tmp/" + std::string(200, 'x');
  const std::string name = PortObjectName(longPath);
  EXPECT_EQ(name.size(), kPortObjectNameLimit);
  EXPECT_NE(name, PortObjectName(longPath + "y")) << "a long name keeps a hash of the whole";
  // A set drops duplicates, so five names left from five keys means that no two of them collide.
  std::set<std::string> names;
  for (const char* key : {"/a/b", "/a_b", "_a/b", "a/b", "/a/b/"}) names.insert(PortObjectName(key));
  EXPECT_EQ(names.size(), 5u);
  for (const char c : PortObjectName("\\\\x y:z/COM1")) {
    // The cast is needed because isalnum is undefined for a negative char.
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
  }
}

const Bytes kPrinterClaim = {0x1B, 0x74, 0x00, 0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42,
                             0x1B, 0x33, 0x18, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00};
// Drawer 1 sends the same kick on either port, so only the record it turns up in tells which
// drawer was opened.
const Bytes kKick1 = {0x1B, 0x70, 0x00, 0x64, 0x64};

// A line as the first print after a claim sends it: the justification, which the claim
// did not set, and the text (the claim's line spacing and plain characters hold).
Bytes Line(const std::string& text) { return Cat({{0x1B, 0x61, 0x00}, Bytes(text.begin(), text.end()), {0x0A}}); }

std::string PrinterNamed(const std::string& name, const std::string& port) {
  std::string text = test::PrinterOnPort(port);
  // 9 is the length of "\Receipt]", with its backslash and bracket. If the section were not found,
  // replace would throw and not leave a wrong registry behind.
  text.replace(text.find("\\Receipt]"), 9, "\\" + name + "]");
  return text;
}

// The printer "Receipt" and drawer "Till" on one simulated port, the printer "Kitchen"
// and drawer "Bar" on another.
class TwoPorts : public ::testing::Test {
 protected:
  // The registry has to be filled before the opens that look up the device names. The drawers stay
  // unopened here; a test that needs them opens them itself.
  void SetUp() override {
    test::UseRegistry(test::PrinterOnPort(first.port()) + PrinterNamed("Kitchen", second.port()) +
                      test::DrawerOnPort(first.port(), "\"CDOpenStatus\"=\"1\"\n", "Till") +
                      test::DrawerOnPort(second.port(), "\"CDOpenStatus\"=\"1\"\n", "Bar"));
    ASSERT_EQ(receipt->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    ASSERT_EQ(kitchen->OpenService("POSPrinter", "Kitchen"), opos::kSuccess);
  }
  // Closes the drawers even in the tests that never opened them, so no result is checked.
  void TearDown() override {
    receipt->Close();
    kitchen->Close();
    till->Close();
    bar->Close();
  }
  static std::int32_t Print(CPOSPrinter& p, const std::string& text) {
    p.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    // The line feed added here is the 0x0A at the end of Line.
    return p.PrintNormal(2, text + "\n");
  }
  static std::int32_t Kick(CCashDrawer1& d) {
    d.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    return d.OpenDrawer();
  }
  // Every byte a simulator received, once it has the expected count (and a moment for more).
  static Bytes Record(const test::SimulatedPrinter& sim, const Bytes& expected) {
    // The whole record is returned, not just the expected part, so a stray byte from the other
    // port makes the comparison fail.
    sim.WaitForBytes(expected.size());
    return sim.Received();
  }

  // Declared before the devices and so destroyed after them: the simulated ports outlive the
  // objects that use them.
  test::SimulatedPrinter first;
  test::SimulatedPrinter second;
  Ref<CPOSPrinter> receipt = MakeRef<CPOSPrinter>();
  Ref<CPOSPrinter> kitchen = MakeRef<CPOSPrinter>();
  Ref<CCashDrawer1> till = MakeRef<CCashDrawer1>();
  Ref<CCashDrawer1> bar = MakeRef<CCashDrawer1>();
};

TEST_F(TwoPorts, EachDeviceWorksOnItsOwnPortOnly) {
  ASSERT_EQ(receipt->Claim(0), opos::kSuccess);
  ASSERT_EQ(kitchen->Claim(0), opos::kSuccess) << "a port of its own: opened and claimed as the first";
  EXPECT_EQ(Print(*receipt, "receipt"), opos::kSuccess);
  EXPECT_EQ(Print(*kitchen, "kitchen"), opos::kSuccess);
  ASSERT_EQ(till->OpenService("CashDrawer", "Till"), opos::kSuccess);
  ASSERT_EQ(bar->OpenService("CashDrawer", "Bar"), opos::kSuccess);
  ASSERT_EQ(till->Claim(0), opos::kSuccess);
  ASSERT_EQ(bar->Claim(0), opos::kSuccess) << "drawer 1 of the other connector";
  EXPECT_EQ(Kick(*till), opos::kSuccess);
  EXPECT_EQ(Kick(*bar), opos::kSuccess);
  // Both records are 40 bytes (24 of claim, 11 of text, 5 of kick), so their length proves
  // nothing; the text tells them apart. The drawers' claims add no bytes, as the printer had
  // already opened each port.
  const Bytes firstExpected = Cat({kPrinterClaim, Line("receipt"), kKick1});
  const Bytes secondExpected = Cat({kPrinterClaim, Line("kitchen"), kKick1});
  EXPECT_EQ(Record(first, firstExpected), firstExpected);
  EXPECT_EQ(Record(second, secondExpected), secondExpected);
  // The drawer claimed later on each port leaves the owner as it was.
  EXPECT_EQ(first.line().block().Owner.load(), kOwnerPrinter);
  EXPECT_EQ(second.line().block().Owner.load(), kOwnerPrinter);
  EXPECT_NE(&first.line().block(), &second.line().block());
}

TEST_F(TwoPorts, APortsNewsReachesItsOwnObjectsOnly) {
  ASSERT_EQ(receipt->Claim(0), opos::kSuccess);
  ASSERT_EQ(kitchen->Claim(0), opos::kSuccess);
  second.Control("cover open");
  ASSERT_TRUE(test::WaitUntil([&] { return kitchen->CoverOpen == 1; }));
  first.Control("paper near");  // news of the first port, after the second's
  ASSERT_TRUE(test::WaitUntil([&] { return receipt->RecNearEnd == 1; }));
  // Checked only after both waits: by then each port has delivered news, so a zero here is not
  // just news still to come.
  EXPECT_EQ(receipt->CoverOpen, 0) << "the other printer's cover";
  EXPECT_EQ(kitchen->RecNearEnd, 0) << "the other printer's paper";
  second.Control("cover closed");
  ASSERT_TRUE(test::WaitUntil([&] { return kitchen->CoverOpen == 0; }));
}

TEST_F(TwoPorts, APeerProcessUsesTheOtherPortBesideThisOne) {
  ASSERT_EQ(receipt->Claim(0), opos::kSuccess);
  // This process has Kitchen open but not claimed, which leaves the peer's claim free to succeed.
  test::PeerProcess peer({"printer", "Kitchen", "claim", "print", "peer", "close"});
  ASSERT_EQ(peer.Wait(), 0);
  EXPECT_TRUE(peer.WaitForOutput("claim 0")) << peer.Output();
  EXPECT_TRUE(peer.WaitForOutput("print 0")) << peer.Output();
  // Printed after the peer has closed and ended, which shows that shutting the second port left
  // this claim working.
  EXPECT_EQ(Print(*receipt, "here"), opos::kSuccess);
  const Bytes firstExpected = Cat({kPrinterClaim, Line("here")});
  const Bytes secondExpected = Cat({kPrinterClaim, Line("peer")});
  EXPECT_EQ(Record(first, firstExpected), firstExpected);
  EXPECT_EQ(Record(second, secondExpected), secondExpected);
  EXPECT_EQ(second.line().block().Owner.load(), kOwnerNone) << "the peer's close shut its port";
  EXPECT_EQ(first.line().block().Owner.load(), kOwnerPrinter);
}

}  // namespace
}  // namespace kd
