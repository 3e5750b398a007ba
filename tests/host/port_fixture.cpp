/*
 * Registers a printer and two drawers on one simulated port, then opens all three for each test
 * without claiming them.
 */
#include "port_fixture.h"

#include "base/opos.h"
#include "test_support.h"

namespace kd::test {

PrinterAndDrawers::PrinterAndDrawers(std::vector<std::string> simulatorArgs, const std::string& drawerLines)
    : sim(std::move(simulatorArgs)) {
  UseRegistry(PrinterOnPort(sim.port()) + DrawerOnPort(sim.port(), drawerLines));
}

void PrinterAndDrawers::SetUp() {
  ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(drawer1->OpenService("CashDrawer", "Till"), opos::kSuccess);
  ASSERT_EQ(drawer2->OpenService("CashDrawer", "Till"), opos::kSuccess);
}

// GoogleTest runs this even after a failed ASSERT in SetUp, so Close can meet an unopened object.
void PrinterAndDrawers::TearDown() {
  drawer1->Close();
  drawer2->Close();
  printer->Close();
}

}  // namespace kd::test
