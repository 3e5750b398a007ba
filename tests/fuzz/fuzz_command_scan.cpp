// Random byte streams into the line's command scan, cut at a random point: no crash, the
// filler it names ends the command the printer is in (the scan owes nothing after it),
// and the simulated printer's own command splitter reads the next command on its own.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/command_scan.h"
#include "escpos_decoder.h"

namespace {

// Streams whose filler would take longer than this are only scanned.
constexpr std::uint32_t kLongestFiller = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;  // the writes' split, cutting a command anywhere
  kd::cmd::CommandScan scan{};
  kd::cmd::Scan(scan, data + 1, split);
  // The bound of the rest in flight covers what any part of it leaves owed.
  const std::uint32_t bound = kd::cmd::FillerOwedIfCut(scan, data + 1 + split, size - 1 - split);
  kd::cmd::Scan(scan, data + 1 + split, size - 1 - split);
  if (kd::cmd::FillerOwed(scan) > bound) std::abort();
  const std::uint32_t owed = kd::cmd::FillerOwed(scan);
  if (owed > kLongestFiller) return 0;
  std::vector<std::uint8_t> line(data + 1, data + size);
  line.resize(line.size() + owed, 0);
  kd::cmd::Scan(scan, line.data() + (size - 1), owed);
  if (kd::cmd::FillerOwed(scan) != 0) std::abort();
  // A command that ends at a NUL the scan leaves to the printer: the splitter must then
  // read ESC a 2 whole.
  const std::uint8_t next[] = {0x1B, 0x61, 0x02};
  line.insert(line.end(), next, next + 3);
  sim::Decoder decoder;
  const std::vector<sim::Command> commands = decoder.Feed(line.data(), line.size());
  if (commands.empty() || commands.back().bytes != std::vector<std::uint8_t>(next, next + 3)) std::abort();
  return 0;
}
