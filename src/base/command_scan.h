// Follows the bytes that went to the printer command by command, as the printer's own
// command interpreter reads them, so that when a transfer is cut the service objects know
// whether the printer was left inside a command and how many bytes end it.
//
// A command that has begun is ended with zero bytes: in a bit image or bar code's data
// they are white dots or a terminator, in a command's arguments the smallest value (a
// length of 0), and the printer ignores them in text. Text and one-byte controls end
// where they stand: nothing is owed after them.
//
// The scan lives in memory shared between processes (whoever takes the port over ends
// what another left), so it is plain fixed-width fields only; one writer at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kd::cmd {

// The start of a command kept while its length is not yet known: ESC D's tab stops (up
// to 32 and their NUL) are the longest.
inline constexpr std::size_t kScanHeadBytes = 36;

struct CommandScan {
  std::atomic<std::uint32_t> dataOwed;   // bytes of a command whose length is known, still to come
  std::atomic<std::uint32_t> headCount;  // bytes of a command's start kept in head
  std::atomic<std::uint32_t> untilNul;   // 1 inside data that a NUL ends (GS k of the first form)
  std::array<std::atomic<std::uint8_t>, kScanHeadBytes> head;
};

// What a command's first bytes say of its length.
inline constexpr std::size_t kLengthNotYetKnown = 0;
inline constexpr std::size_t kLengthUntilNul = SIZE_MAX - 1;  // its data ends at a NUL (GS k's first form)
inline constexpr std::size_t kUnknownCommand = SIZE_MAX;      // a code this printer does not know

// The length of the command that begins at data[0] (ESC, FS or GS) with count bytes of it
// known, or one of the values above.
std::size_t CommandLength(const std::uint8_t* data, std::size_t count);

// Follows count more bytes that reached the line.
void Scan(CommandScan& scan, const std::uint8_t* bytes, std::size_t count);

// The zero bytes that end the command the printer is in; 0 between commands.
std::uint32_t FillerOwed(const CommandScan& scan);

// The most filler owed after any part of bytes (none, some, all of them) went out: what
// ends the printer's command whatever became of a write of them, and is ignored where
// fewer were needed (zeros after a command's end are text the printer skips).
std::uint32_t FillerOwedIfCut(const CommandScan& scan, const std::uint8_t* bytes, std::size_t count);

// The filler owed once count bytes have reached a printer that was between commands: what
// a block of bytes leaves open.
std::uint32_t OwedAfter(const std::uint8_t* bytes, std::size_t count);

// Whether the scan holds what a scan of real bytes can hold (a count of kept bytes within
// the head, a NUL flag of 0 or 1, not both kept bytes and data owed). The scan is shared
// memory: one that is not intact is read as between commands and reset by the next Scan.
bool ScanIntact(const CommandScan& scan);

// Between commands (the printer was switched on afresh).
void ResetScan(CommandScan& scan);

}  // namespace kd::cmd
