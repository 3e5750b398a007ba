// Registration and unregistration passes, the factory lookup and the live-object count.
#include <gtest/gtest.h>

#include "automation/class_factory.h"
#include "platform/platform.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

using platform::RegRoot;

// Each test starts with the factories made and an empty registry. A test that needs earlier
// content calls UseRegistry again before it registers.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateFactories();
    InitInstance();
    test::UseRegistry("");
  }
  // The tests append the subkeys to this path. With WOW6432Node in front, it is where a 32-bit
  // module's copy of the class sits.
  const std::string clsidKey = "CLSID\\" + GuidText(kPrinterClsid);
};

TEST_F(Registration, WritesTheFiveKeysOfTheClass) {
  ASSERT_EQ(RegisterServer(), kHrOk);
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, "KD-R310.POSPrinter"), "KD-R310.POSPrinter");
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, "KD-R310.POSPrinter\\CLSID"), GuidText(kPrinterClsid));
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, clsidKey), "KD-R310.POSPrinter");
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, clsidKey + "\\ProgID"), "KD-R310.POSPrinter");
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, clsidKey + "\\InProcServer32"), platform::ModuleShortPath());
  // The two are ProgID and InProcServer32, checked above, so any further subkey would make the
  // count 3.
  EXPECT_EQ(platform::RegSubkeyCount(RegRoot::ClassesRoot, clsidKey), 2) << "no threading model, no type library";
}

TEST_F(Registration, KeepsAnExistingDefaultValueOfTheProgIdKey) {
  // The ProgID key exists before registration with a default value of its own, and RegisterServer
  // has to leave that text alone.
  test::UseRegistry("[HKEY_CLASSES_ROOT\\KD-R310.POSPrinter]\n@=\"Receipt printer\"\n");
  RegisterServer();
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, "KD-R310.POSPrinter"), "Receipt printer");
}

// The subkeys need no check of their own, because a registry key cannot outlive its parent.
TEST_F(Registration, UnregistrationRemovesEverythingItWrote) {
  RegisterServer();
  ASSERT_EQ(UnregisterServer(), kHrOk);
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, "KD-R310.POSPrinter"));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, clsidKey));
}

// Removal goes key by key, not by whole tree. ProgID goes, but the foreign subkey keeps the CLSID
// key alive, and that still counts as success.
TEST_F(Registration, AKeyAddedByAnotherPartyKeepsItsParent) {
  RegisterServer();
  platform::RegSetDefault(RegRoot::ClassesRoot, clsidKey + "\\Implemented Categories", "");
  ASSERT_EQ(UnregisterServer(), kHrOk);
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::ClassesRoot, clsidKey + "\\Implemented Categories"));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, clsidKey + "\\ProgID"));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, "KD-R310.POSPrinter"));
}

// The module of the other word size registered the class in the 32-bit view: the CLSID
// keys there are its own, the ProgID key is one for both.
TEST_F(Registration, UnregistrationLeavesTheOtherViewsRegistration) {
  const std::string view32 = "WOW6432Node\\" + clsidKey;
  // Four backslashes in the literal make two in the registry text, which stand for one in the
  // value read back below.
  test::UseRegistry("[HKEY_CLASSES_ROOT\\" + view32 + "]\n@=\"KD-R310.POSPrinter\"\n[HKEY_CLASSES_ROOT\\" + view32 +
                    "\\ProgID]\n@=\"KD-R310.POSPrinter\"\n[HKEY_CLASSES_ROOT\\" + view32 +
                    "\\InProcServer32]\n@=\"C:\\\\KeldarSO\\\\KELD~VFY.DLL\"\n");
  ASSERT_EQ(RegisterServer(), kHrOk);
  ASSERT_EQ(UnregisterServer(), kHrOk);
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, clsidKey)) << "our own view's keys go";
  // The starting text lacks this key, so RegisterServer made it here. It still has to stay, since
  // the 32-bit registration is reached through it.
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, "KD-R310.POSPrinter"), "KD-R310.POSPrinter");
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, "KD-R310.POSPrinter\\CLSID"), GuidText(kPrinterClsid));
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, clsidKey + "\\InProcServer32", platform::RegView::Bits32),
            "C:\\KeldarSO\\KELD~VFY.DLL");
  EXPECT_EQ(platform::RegGetDefault(RegRoot::ClassesRoot, clsidKey + "\\ProgID", platform::RegView::Bits32),
            "KD-R310.POSPrinter");
  // The choice is made per class: the starting text gives the 32-bit view the printer only, so
  // nothing holds the drawer's ProgID key.
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, "KD-R310.CashDrawer.1"))
      << "a class that the other view does not have loses its ProgID key";
}

// A user without the rights to HKEY_CLASSES_ROOT: regsvr32 must hear of the failure.
class RefusedRegistration : public Registration {
 protected:
  // The variable belongs to the whole process, so leaving it set would refuse the writes of later
  // tests too. TearDown also runs after a failed ASSERT.
  void TearDown() override { ::unsetenv("KD_REGISTRY_READONLY"); }
  // Each test calls this itself, not SetUp, because the unregistration test must first register
  // with writes allowed.
  void RefuseWrites() { ::setenv("KD_REGISTRY_READONLY", "HKEY_CLASSES_ROOT", 1); }
};

TEST_F(RefusedRegistration, RegistrationReportsTheClassThatCouldNotBeWritten) {
  RefuseWrites();
  EXPECT_EQ(RegisterServer(), kHrSelfRegClass);
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::ClassesRoot, "KD-R310.POSPrinter"));
}

// The first registration has to succeed, or there would be no keys whose removal could be refused.
TEST_F(RefusedRegistration, UnregistrationReportsTheKeysThatCouldNotBeRemoved) {
  ASSERT_EQ(RegisterServer(), kHrOk);
  RefuseWrites();
  EXPECT_EQ(UnregisterServer(), kHrSelfRegClass);
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::ClassesRoot, clsidKey + "\\InProcServer32"));
}

// SetUp left the registry empty, so there is nothing to remove, and the caller is told so instead
// of getting kHrOk.
TEST_F(Registration, UnregisteringAClassNeverRegisteredGivesTheLookupError) {
  EXPECT_EQ(UnregisterServer(), kHrClassNotRegistered);
}

TEST_F(Registration, FactoryLookupAndLiveObjects) {
  EXPECT_NE(FindFactory(kPrinterClsid), nullptr);
  // This is an interface id, not a class id, so the lookup gives null.
  EXPECT_EQ(FindFactory(kPrinterDispatchIid), nullptr);
  EXPECT_EQ(CanUnloadNow(), kHrOk);
  {
    // The inner block bounds the life of the reference. While it lasts the count is 1 and
    // unloading is refused; at the closing brace the object goes and kHrOk returns.
    Ref<CCmdTarget> printer = FindFactory(kPrinterClsid)->create();
    EXPECT_EQ(LiveObjectCount(), 1);
    EXPECT_EQ(CanUnloadNow(), kHrFalse);
  }
  EXPECT_EQ(CanUnloadNow(), kHrOk);
}

}  // namespace
}  // namespace kd
