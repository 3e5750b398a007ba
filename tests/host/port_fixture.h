// The printer "Receipt" and both drawers on "Till", opened on the port of a simulated
// printer: the fixture of the tests that have the three share the port.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drawer/cash_drawer.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"

namespace kd::test {

class PrinterAndDrawers : public ::testing::Test {
 protected:
  // simulatorArgs go to the simulator; drawerLines are more values of the drawers' key.
  explicit PrinterAndDrawers(std::vector<std::string> simulatorArgs = {}, const std::string& drawerLines = "");
  void SetUp() override;
  void TearDown() override;
  // What call puts on the line (SimulatedPrinter::Sent).
  Bytes Sent(const std::function<void()>& call, std::size_t count) const { return sim.Sent(call, count); }

  SimulatedPrinter sim;
  SharedPortBlock& block = sim.line().block();
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
  Ref<CCashDrawer1> drawer1 = MakeRef<CCashDrawer1>();
  Ref<CCashDrawer2> drawer2 = MakeRef<CCashDrawer2>();
};

}  // namespace kd::test
