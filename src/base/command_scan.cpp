#include "base/command_scan.h"

#include <algorithm>

#include "base/printer_commands.h"

namespace kd::cmd {

namespace {

// Commands of a fixed size: the prefix, the code byte and the size in all.
struct FixedLength {
  std::uint8_t prefix;
  std::uint8_t code;
  std::uint8_t length;
};

constexpr FixedLength kFixedLengths[] = {
    {ESC, '@', 2},  {ESC, '2', 2}, {ESC, 'L', 2}, {ESC, 'S', 2}, {ESC, 't', 3},  {ESC, '=', 3}, {ESC, '3', 3},
    {ESC, '!', 3},  {ESC, '{', 3}, {ESC, 'V', 3}, {ESC, 'a', 3}, {ESC, 'G', 3},  {ESC, 'E', 3}, {ESC, '-', 3},
    {ESC, 'J', 3},  {ESC, 'd', 3}, {ESC, 'e', 3}, {ESC, 'T', 3}, {ESC, 'R', 3},  {ESC, 'U', 3}, {ESC, 'M', 3},
    {ESC, ' ', 3},  {ESC, '$', 4}, {ESC, 'c', 4}, {ESC, 'p', 5}, {ESC, 'W', 10}, {FS, 'a', 3},  {GS, 'I', 3},
    {GS, '!', 3},   {GS, 'w', 3},  {GS, 'h', 3},  {GS, 'H', 3},  {GS, '/', 3},   {GS, 'b', 3},  {GS, 'a', 3},
    {GS, 'r', 3},   {GS, 'B', 3},  {GS, 'f', 3},  {GS, 'L', 4},  {GS, 'P', 4},   {GS, '$', 4},  {ESC, '%', 3},
    {ESC, 0x0C, 2}, {ESC, '?', 3},
};

// ESC D takes at most this many tab stops before its NUL.
constexpr std::size_t kMaxTabStops = 32;

constexpr bool IsPrefix(std::uint8_t b) { return b == ESC || b == FS || b == GS; }

std::size_t Word(const std::uint8_t* d, std::size_t at) { return d[at] + 256u * d[at + 1]; }

// ESC & y c1 c2, then for each character c1 to c2 its width x and y * x bytes. Every
// character is taken to be as wide as the first (the printer object defines one at a
// time), so that the length is known from the first six bytes.
std::size_t DefinitionLength(const std::uint8_t* d, std::size_t n) {
  if (n < 5) return kLengthNotYetKnown;
  const std::size_t characters = d[4] >= d[3] ? d[4] - d[3] + 1u : 0u;
  if (characters == 0) return 5;
  if (n < 6) return kLengthNotYetKnown;
  return 5 + characters * (1 + static_cast<std::size_t>(d[2]) * d[5]);
}

// The commands that carry data: their size from the arguments that say it.
std::size_t CarrierLength(const std::uint8_t* d, std::size_t n) {
  const std::uint8_t prefix = d[0], code = d[1];
  if (prefix == GS && code == kCut) {  // GS V m, and GS V m n for the feed-and-cut forms
    if (n < 3) return kLengthNotYetKnown;
    return d[2] == kCutFullFed || d[2] == kCutPartialFed ? 4 : 3;
  }
  if (prefix == GS && code == 'k') {  // GS k m d... NUL for m up to 6, else GS k m n d1..dn
    if (n < 3) return kLengthNotYetKnown;
    if (d[2] <= 6) return kLengthUntilNul;
    return n < 4 ? kLengthNotYetKnown : 4 + d[3];
  }
  if (prefix == ESC && code == 'D') {  // tab stops up to a NUL, at most 32 of them
    for (std::size_t i = 2; i < n; ++i) {
      if (d[i] == 0) return i + 1;
    }
    return n >= 2 + kMaxTabStops ? 2 + kMaxTabStops : kLengthNotYetKnown;
  }
  if (prefix == ESC && code == '*') {  // ESC * m nL nH: 8- or 24-dot columns
    if (n < 5) return kLengthNotYetKnown;
    return 5 + Word(d, 3) * (d[2] >= 32 ? 3 : 1);
  }
  if (prefix == GS && code == kRasterImage) {  // GS v 0 m xL xH yL yH: x bytes a row, y rows
    if (n < 3) return kLengthNotYetKnown;
    if (d[2] != '0') return kUnknownCommand;
    if (n < 8) return kLengthNotYetKnown;
    return 8 + Word(d, 4) * Word(d, 6);
  }
  if (prefix == ESC && code == kDefineCharacters) return DefinitionLength(d, n);
  if (prefix == GS && code == kDefineImage) {  // GS * x y: x * y * 8 bytes
    if (n < 4) return kLengthNotYetKnown;
    return 4 + static_cast<std::size_t>(d[2]) * d[3] * 8;
  }
  if (prefix == GS && code == '(') {  // GS ( f pL pH ...
    if (n < 5) return kLengthNotYetKnown;
    return 5 + Word(d, 3);
  }
  return kUnknownCommand;
}

// The count of kept bytes, read as a value that indexes the head: the scan lives in
// memory other processes can write, and a count beyond it (which no scan of ours leaves)
// is read as none kept.
std::uint32_t HeadCount(const CommandScan& scan) {
  const std::uint32_t count = scan.headCount.load(std::memory_order_relaxed);
  return count < kScanHeadBytes ? count : 0;
}

// Keeps a byte of a command's start and looks whether the start now says the length.
void TakeHeadByte(CommandScan& scan, std::uint8_t b) {
  std::array<std::uint8_t, kScanHeadBytes> head{};
  const std::uint32_t count = HeadCount(scan);
  for (std::uint32_t i = 0; i < count; ++i) head[i] = scan.head[i].load(std::memory_order_relaxed);
  head[count] = b;
  scan.head[count].store(b, std::memory_order_relaxed);
  const std::size_t length = CommandLength(head.data(), count + 1);
  if (length == kLengthNotYetKnown && count + 1 < kScanHeadBytes) {
    scan.headCount.store(count + 1, std::memory_order_relaxed);
    return;
  }
  scan.headCount.store(0, std::memory_order_relaxed);
  if (length == kUnknownCommand && count + 1 > 2) {
    // The printer skips only the prefix and the code: what came after them is read anew.
    Scan(scan, head.data() + 2, count - 1);
    return;
  }
  if (length == kLengthUntilNul) {
    scan.untilNul.store(1, std::memory_order_relaxed);
  } else if (length != kUnknownCommand && length > count + 1) {
    scan.dataOwed.store(static_cast<std::uint32_t>(std::min<std::size_t>(length - count - 1, UINT32_MAX)),
                        std::memory_order_relaxed);
  }
}

}  // namespace

std::size_t CommandLength(const std::uint8_t* data, std::size_t count) {
  if (count < 2) return kLengthNotYetKnown;
  for (const FixedLength& f : kFixedLengths) {
    if (f.prefix == data[0] && f.code == data[1]) return f.length;
  }
  return CarrierLength(data, count);
}

bool ScanIntact(const CommandScan& scan) {
  return scan.headCount.load(std::memory_order_relaxed) < kScanHeadBytes &&
         scan.untilNul.load(std::memory_order_relaxed) <= 1 &&
         (scan.headCount.load(std::memory_order_relaxed) == 0 || scan.dataOwed.load(std::memory_order_relaxed) == 0);
}

void Scan(CommandScan& scan, const std::uint8_t* bytes, std::size_t count) {
  if (!ScanIntact(scan)) ResetScan(scan);
  std::size_t i = 0;
  while (i < count) {
    if (const std::uint32_t owed = scan.dataOwed.load(std::memory_order_relaxed); owed != 0) {
      const std::uint32_t taken = static_cast<std::uint32_t>(std::min<std::size_t>(owed, count - i));
      scan.dataOwed.store(owed - taken, std::memory_order_relaxed);
      i += taken;
      continue;
    }
    const std::uint8_t b = bytes[i++];
    if (scan.untilNul.load(std::memory_order_relaxed) != 0) {
      if (b == 0) scan.untilNul.store(0, std::memory_order_relaxed);
    } else if (HeadCount(scan) != 0) {
      TakeHeadByte(scan, b);
    } else if (IsPrefix(b)) {
      scan.head[0].store(b, std::memory_order_relaxed);
      scan.headCount.store(1, std::memory_order_relaxed);
    }
  }
}

std::uint32_t FillerOwed(const CommandScan& scan) {
  if (const std::uint32_t owed = scan.dataOwed.load(std::memory_order_relaxed); owed != 0) return owed;
  if (scan.untilNul.load(std::memory_order_relaxed) != 0) return 1;
  const std::uint32_t count = HeadCount(scan);
  if (count == 0) return 0;
  // The start so far, completed with zeros until it says its length.
  std::array<std::uint8_t, kScanHeadBytes> head{};
  for (std::uint32_t i = 0; i < count; ++i) head[i] = scan.head[i].load(std::memory_order_relaxed);
  for (std::size_t n = count + 1; n <= kScanHeadBytes; ++n) {
    const std::size_t length = CommandLength(head.data(), n);
    if (length == kLengthNotYetKnown) continue;
    if (length == kLengthUntilNul) return static_cast<std::uint32_t>(n - count + 1);  // and its NUL
    if (length == kUnknownCommand) return static_cast<std::uint32_t>(n - count);
    return static_cast<std::uint32_t>(std::min<std::size_t>(length - count, UINT32_MAX));
  }
  return static_cast<std::uint32_t>(kScanHeadBytes - count);
}

std::uint32_t FillerOwedIfCut(const CommandScan& scan, const std::uint8_t* bytes, std::size_t count) {
  CommandScan copy{};
  copy.dataOwed.store(scan.dataOwed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy.headCount.store(scan.headCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy.untilNul.store(scan.untilNul.load(std::memory_order_relaxed), std::memory_order_relaxed);
  for (std::size_t i = 0; i < kScanHeadBytes; ++i) copy.head[i].store(scan.head[i].load(std::memory_order_relaxed));
  std::uint32_t most = FillerOwed(copy);
  for (std::size_t i = 0; i < count; ++i) {
    Scan(copy, bytes + i, 1);
    most = std::max(most, FillerOwed(copy));
  }
  return most;
}

std::uint32_t OwedAfter(const std::uint8_t* bytes, std::size_t count) {
  CommandScan scan{};
  Scan(scan, bytes, count);
  return FillerOwed(scan);
}

void ResetScan(CommandScan& scan) {
  scan.dataOwed.store(0, std::memory_order_relaxed);
  scan.headCount.store(0, std::memory_order_relaxed);
  scan.untilNul.store(0, std::memory_order_relaxed);
}

}  // namespace kd::cmd
