// A second process on the shared port: reports what the shared block shows and claims
// the printer named on the command line through whatever poll thread serves the port.
#include <cstdio>

#include "module/opos.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kd::SharedPortBlock& block = kd::SharedBlock();
  std::printf("claimed %d owner %d\n", block.DeviceClaimed[0].load(), block.Owner.load());
  const auto printer = kd::MakeRef<kd::CPOSPrinter>();
  if (printer->OpenService("POSPrinter", argv[1]) != kd::opos::kSuccess) return 3;
  std::printf("claim %d\n", printer->Claim(0));
  // Closing here would not shut the port (this process did not open it).
  printer->Opened = 0;
  return 0;
}
