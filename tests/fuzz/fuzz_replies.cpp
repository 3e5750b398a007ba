// Any bytes from the printer, read in pieces of any size: the reply matching never reads
// past the bytes it is given, claims a whole reply only when all of it is there, and
// finds the same replies however the reads cut the stream; the reply parser, as the
// printer and as a drawer read it, makes of the pieces what it makes of the whole
// stream, and answers nothing but whole FS a 15 commands.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/printer_commands.h"
#include "device/reply_formats.h"
#include "drawer/cash_drawer.h"
#include "port/port_io.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "recording_port.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pieces = std::vector<std::span<const std::uint8_t>>;

[[noreturn]] void Fail() { __builtin_trap(); }

// The private files of the fuzzing process: the named objects of the port, and a drive C
// without the trace folder, so that the parsers' trace lines go nowhere.
std::string g_root;
std::string g_shm;
constexpr const char kFuzzPort[] = "/dev/kd-fuzz-replies";

void RemovePrivateFiles() {
  // Every port has a shared-memory object of its own, named after the process's.
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", listed)) {
    const std::string name = "/" + entry.path().filename().string();
    if (name.starts_with(g_shm)) ::shm_unlink(name.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void MakePrivateFiles() {
  char pattern[] = "/tmp/kd-fuzz-replies-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  g_root = dir;
  g_shm = "/kd-fuzz-replies-" + std::to_string(::getpid());
  std::atexit(RemovePrivateFiles);
  std::filesystem::create_directories(g_root + "/c");
  ::setenv("KD_DRIVE_C", (g_root + "/c").c_str(), 1);
  ::setenv("KD_IPC_DIR", g_root.c_str(), 1);
  ::setenv("KD_SHM_NAME", g_shm.c_str(), 1);
  // The printer and the drawer whose parsers are fed, configured on the fuzzed port.
  const std::string registry = g_root + "/registry.reg";
  std::FILE* file = std::fopen(registry.c_str(), "w");
  if (!file) std::abort();
  const std::string values =
      std::string("\"Port\"=\"") + kFuzzPort + "\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n";
  std::fprintf(file,
               "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Fuzz]\n%s\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\Fuzz]\n%s\n",
               values.c_str(), values.c_str());
  std::fclose(file);
  ::setenv("KD_REGISTRY", registry.c_str(), 1);
}

// The stream cut into reads: the first byte of the input sets the lengths of the reads
// of the rest (1 to 16 bytes), in a pattern that repeats.
std::pair<std::span<const std::uint8_t>, Pieces> Cut(std::span<const std::uint8_t> input) {
  if (input.empty()) return {};
  const std::uint8_t pattern = input[0];
  const std::span<const std::uint8_t> stream = input.subspan(1);
  Pieces pieces;
  for (std::size_t at = 0, i = 0; at < stream.size(); ++i) {
    const std::size_t length = std::min<std::size_t>(1 + (pattern * (i + 1) + i) % 16, stream.size() - at);
    pieces.push_back(stream.subspan(at, length));
    at += length;
  }
  return {stream, pieces};
}

struct Found {
  std::vector<std::pair<Reply, std::size_t>> replies;
  Bytes held;  // the start of a reply that a next read would complete
  bool operator==(const Found&) const = default;
};

// The replies in the reads, joined as the parsers join them (reads that follow each other
// at once: nothing held is old enough to be dropped).
Found Match(const Pieces& pieces, bool ffIsReply) {
  Found found;
  ReplyStream stream;
  std::size_t dropped = 0;
  for (const std::span<const std::uint8_t> piece : pieces) {
    const Bytes data = stream.Join(piece.data(), static_cast<std::uint32_t>(piece.size()), 0, 0, dropped);
    const std::span<const std::uint8_t> all(data);
    for (std::size_t i = 0; i < all.size();) {
      const std::span<const std::uint8_t> rest = all.subspan(i);
      const ReplyMatch match = MatchReply(rest, ffIsReply);
      if (match.length == 0 || match.incomplete != (match.length > rest.size())) Fail();
      if (match.incomplete) {
        stream.Hold(rest, 0);
        break;
      }
      found.replies.emplace_back(match.kind, match.length);
      i += match.length;
    }
  }
  found.held = stream.Join(nullptr, 0, 0, 0, dropped);
  return found;
}

// What one device's parser leaves: its readings and what it answered on the port.
struct Parsed {
  std::int32_t coverOpen = 0, nearEnd = 0, empty = 0, sensor = 0, identity = 0;
  Bytes answered;
  bool operator==(const Parsed&) const = default;
};

template <typename Feed>
Parsed Parse(const Pieces& pieces, Feed feed) {
  SharedPort& line = SharedPort::Named(kFuzzPort);
  SharedPortBlock& block = line.block();
  ResetSharedBlock(block);
  block.ModemStatus.store(0x10);  // on line
  test::RecordingPort port;
  Parsed parsed;
  {
    const PollThreadScope pollThread(line, port);
    for (const std::span<const std::uint8_t> piece : pieces) feed(piece, parsed);
  }
  parsed.sensor = block.DrawerSensor[1].load();
  parsed.identity = static_cast<std::int32_t>(block.PrinterIdentity.load());
  parsed.answered = port.taken;
  const std::size_t command = cmd::kStatusBackOn.size();
  if (parsed.answered.size() % command != 0) Fail();
  for (auto at = parsed.answered.begin(); at != parsed.answered.end(); at += static_cast<std::ptrdiff_t>(command)) {
    if (!std::equal(cmd::kStatusBackOn.begin(), cmd::kStatusBackOn.end(), at)) Fail();
  }
  return parsed;
}

Parsed ParseAsPrinter(const Pieces& pieces) {
  const Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
  if (printer->OpenService("POSPrinter", "Fuzz") != 0) Fail();
  return Parse(pieces, [&](std::span<const std::uint8_t> piece, Parsed& parsed) {
    printer->PrinterReplyParser(piece.data(), static_cast<std::uint32_t>(piece.size()));
    parsed.coverOpen = printer->CoverOpen;
    parsed.nearEnd = printer->RecNearEnd;
    parsed.empty = printer->RecEmpty;
  });
}

Parsed ParseAsDrawer(const Pieces& pieces) {
  const Ref<CCashDrawer1> drawer = MakeRef<CCashDrawer1>();
  if (drawer->OpenService("CashDrawer", "Fuzz") != 0) Fail();
  return Parse(pieces, [&](std::span<const std::uint8_t> piece, Parsed&) {
    drawer->DrawerReplyParser(piece.data(), static_cast<std::uint32_t>(piece.size()));
  });
}

}  // namespace
}  // namespace kd

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kd::MakePrivateFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [stream, pieces] = kd::Cut({data, size});
  const kd::Pieces whole = stream.empty() ? kd::Pieces{} : kd::Pieces{stream};
  for (const bool ffIsReply : {false, true}) {
    if (kd::Match(pieces, ffIsReply) != kd::Match(whole, ffIsReply)) kd::Fail();
  }
  if (kd::ParseAsPrinter(pieces) != kd::ParseAsPrinter(whole)) kd::Fail();
  if (kd::ParseAsDrawer(pieces) != kd::ParseAsDrawer(whole)) kd::Fail();
  return 0;
}
