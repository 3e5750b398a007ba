// The printer's statistics: what it keeps, what each printing call adds, and the three
// statistics methods.
#include <algorithm>
#include <array>

#include "device/reply_formats.h"
#include "platform/platform.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

// CountPowered adds milliseconds, so the hours counter's entry carries this unit: 3600000 of them
// make one hour.
constexpr std::uint64_t kMsPerHour = 3600000;

constexpr const char kHoursPowered[] = "HoursPoweredCount";
constexpr const char kCommunicationErrors[] = "CommunicationErrorCount";
constexpr const char kLines[] = "ReceiptLinePrintedCount";
constexpr const char kCharacters[] = "ReceiptCharacterPrintedCount";
constexpr const char kCuts[] = "PaperCutCount";
constexpr const char kBarCodes[] = "BarcodePrintedCount";
constexpr const char kCoverOpenings[] = "ReceiptCoverOpenCount";
constexpr const char kBitmaps[] = "BitmapPrintedCount";
constexpr const char kFailedPrints[] = "FailedPrintCount";
constexpr const char kPaperOuts[] = "ReceiptPaperEmptyCount";

constexpr std::array<StatisticsCounter, 10> kCounters{{
    {kHoursPowered, true, kMsPerHour},
    {kCommunicationErrors, true},
    {kLines, true},
    {kCharacters, true},
    {kCuts, true},
    {kBarCodes, true},
    {kCoverOpenings, true},
    {kBitmaps, false},
    {kFailedPrints, false},
    {kPaperOuts, false},
}};

// The printing calls that count one of something when they succeed.
struct CountedCall {
  // Compared as a whole with the name given to CountPrinting, so a different spelling or case
  // counts nothing.
  std::string_view method;
  const char* counter;
};
constexpr std::array<CountedCall, 4> kCountedCalls{{
    {"PrintBarCode", kBarCodes},
    {"PrintBitmap", kBitmaps},
    {"PrintMemoryBitmap", kBitmaps},
    {"CutPaper", kCuts},
}};

// The characters of print data that reach the paper: neither control characters nor
// the escape sequences (ESC '|' ... up to the upper-case letter that ends one).
std::uint64_t PrintedCharacters(std::string_view data) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\x1b' && i + 1 < data.size() && data[i + 1] == '|') {
      // Skips ESC and '|'; the inner loop then stops on the closing letter and the outer ++i steps
      // over it. In ESC "|1CAb" the C ends the sequence, so only A and b count. A sequence without
      // its letter runs to the end of the data and adds nothing more.
      i += 2;
      while (i < data.size() && !(data[i] >= 'A' && data[i] <= 'Z')) ++i;
      continue;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // left out.
    if (static_cast<unsigned char>(data[i]) >= 0x20) ++count;
  }
  return count;
}

}  // namespace

DeviceStatistics CPOSPrinter::MakeStatistics() {
  return DeviceStatistics({"POSPrinter", "POSPrinter", "RS232"}, kCounters);
}

// A result that is no 32-bit integer counts nothing. kFailure adds to two counters, the
// communication errors and the failed prints; kOffline and kExtended add to the failed prints
// alone. Other refusals, such as kIllegal, leave the counters as they were.
void CPOSPrinter::CountPrinting(std::string_view method, automation::Args& args, const automation::Value& result) {
  if (!std::holds_alternative<std::int32_t>(result)) return;
  const std::int32_t code = std::get<std::int32_t>(result);
  if (code == opos::kFailure) statistics_.Add(kCommunicationErrors);
  if (code == opos::kOffline || code == opos::kFailure || code == opos::kExtended) statistics_.Add(kFailedPrints);
  if (code != opos::kSuccess) return;
  if (method == "PrintNormal" || method == "PrintImmediate") {
    const std::string& data = args.String(1);
    // Lines are counted by their line feeds: "AB\nC" adds one line and three characters.
    statistics_.Add(kLines, static_cast<std::uint64_t>(std::count(data.begin(), data.end(), '\n')));
    statistics_.Add(kCharacters, PrintedCharacters(data));
    return;
  }
  const auto counted = std::find_if(kCountedCalls.begin(), kCountedCalls.end(),
                                    [&](const CountedCall& call) { return call.method == method; });
  if (counted != kCountedCalls.end()) statistics_.Add(counted->counter);
}

// Counts changes, not states: a block adds only when the one before it did not report the same
// condition. Cover open, open, closed, open makes two openings. A first block that already shows
// the cover open counts too, unless the field starts at 1.
void CPOSPrinter::CountSensors(std::span<const std::uint8_t> block) {
  const bool cover = StatusCoverOpen(block);
  const bool empty = StatusPaperOut(block);
  if (cover && seenCoverOpen_ != 1) statistics_.Add(kCoverOpenings);
  if (empty && seenRecEmpty_ != 1) statistics_.Add(kPaperOuts);
  seenCoverOpen_ = cover ? 1 : 0;
  seenRecEmpty_ = empty ? 1 : 0;
}

// The time is added when the device is disabled: enabled at 1000 and disabled at 5000 adds 4000
// ms. Zero in enabledSince_ means no span is running, so a second disable adds nothing.
void CPOSPrinter::CountPowered(bool enabled) {
  const std::uint64_t now = platform::MonotonicMs();
  if (!enabled && enabledSince_ != 0) statistics_.Add(kHoursPowered, now - enabledSince_);
  enabledSince_ = enabled ? now : 0;
}

// As in the two methods below, a closed, unclaimed or disabled printer answers with that state
// before the statistics are touched.
std::int32_t CPOSPrinter::ResetStatistics(const std::string& names) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Reset(names);
}
std::int32_t CPOSPrinter::RetrieveStatistics(std::string& names) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Retrieve(names);
}
std::int32_t CPOSPrinter::UpdateStatistics(const std::string& values) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Update(values);
}

}  // namespace kd
