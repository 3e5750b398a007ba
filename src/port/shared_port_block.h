// The record of one serial port that every process using the module shares (each port
// has its own; see shared_port.h).
//
// Counts and flags are atomics so that the handshakes between senders, the poll thread
// and the processes keep their order: a buffer is filled before its count is published
// (release), and read after the count is seen (acquire). Atomics of these sizes are
// lock-free, so they work in memory shared between processes.
//
// The layout is fixed: only fixed-width fields at the same offsets in 32-bit and 64-bit
// modules, so that both kinds can share one port. Layout names this layout; a module
// that finds another layout in the shared memory refuses to use the port.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/command_scan.h"
#include "base/text_encoding.h"

namespace kd {

inline constexpr std::size_t kPortBufferBytes = 1024;

// "KDP" and the layout's version.
inline constexpr std::uint32_t kSharedLayout = 0x4B44500A;

// Owner values.
inline constexpr std::int32_t kOwnerNone = 0;
inline constexpr std::int32_t kOwnerDrawer1 = 1;
inline constexpr std::int32_t kOwnerDrawer2 = 2;
inline constexpr std::int32_t kOwnerPrinter = 3;

// DeviceClaimed indexes.
inline constexpr std::size_t kClaimPrinter = 0;

// PrinterIdentity values.
inline constexpr std::int32_t kIdentityNone = 0;
inline constexpr std::int32_t kIdentityEpson = 1;
inline constexpr std::int32_t kIdentityKeldar = 2;

inline constexpr std::int32_t kPollIntervalStart = 1;
inline constexpr std::int32_t kPollIntervalGrowthLimit = 500;

// FillState: the hand-off of one fill of OutBuffer between its sender and the poll thread
// (its transitions are FillHandOff's, in fill_hand_off.h).
inline constexpr std::uint32_t kFillEmpty = 0;    // nothing queued; a sender holding the transfer lock may fill
inline constexpr std::uint32_t kFillQueued = 1;   // bytes queued; the poll thread or a sender giving up takes them
inline constexpr std::uint32_t kFillWriting = 2;  // the poll thread writes them
inline constexpr std::uint32_t kFillDone = 3;     // written; FillResult holds the outcome for FillTicket
inline constexpr std::uint32_t kFillEnding = 4;   // for a moment: the one who ended the fill clears it

// What the line has said, kept for every process: a ring of the latest items, each
// published under its sequence number (NewsCount counts them).
inline constexpr std::size_t kNewsRingItems = 64;
// Processes that listen for news, and live claims, at most. A process that finds every
// listener slot taken by a live process is refused its opening; a port has at most
// three live claims (the printer and two drawers), and each object holds one record.
inline constexpr std::size_t kNewsListenerSlots = 64;
inline constexpr std::size_t kClaimSlots = 8;
// The words in which the printer objects keep what the printer holds of its settings:
// setting words (0 while unknown, else kModeWordKnown and a 16-bit value), the
// fingerprint of the image the printer holds, whether its line is empty (0 or 1), unused
// words (0) and, last, the count of the printer's resets.
inline constexpr std::size_t kPrinterModeWords = 48;
inline constexpr std::size_t kModeSettingWords = 40;
inline constexpr std::size_t kModeImageWord = 40;
inline constexpr std::size_t kModeLineWord = 41;
inline constexpr std::size_t kModeEpochWord = kPrinterModeWords - 1;
inline constexpr std::uint32_t kModeWordKnown = 0x80000000u;

// One item: its sequence number in the high half and the item, packed by the port's
// news, in the low half, written and read as one.
struct NewsRingItem {
  std::atomic<std::uint64_t> entry;
};

// One live claim: the device, the process and the object (its identity in that process).
struct alignas(8) ClaimSlot {
  std::atomic<std::uint64_t> object;
  std::atomic<std::uint32_t> process;  // 0: the slot is free
  std::atomic<std::int32_t> device;
};

struct SharedPortBlock {
  std::atomic<std::uint32_t> Layout;
  std::atomic<std::int32_t> Owner;
  alignas(8) std::atomic<std::uint64_t> PortHandle;  // valid only in the process whose device opened the port
  std::array<std::uint8_t, kPortBufferBytes> OutBuffer;
  std::array<std::uint8_t, kPortBufferBytes> PrinterRxBuffer;
  std::atomic<std::uint32_t> PrinterRxCount;
  std::array<std::uint8_t, kPortBufferBytes> DrawerRxBuffer;
  std::atomic<std::uint32_t> DrawerRxCount;
  std::atomic<std::uint8_t> SendBusy;
  std::atomic<std::uint8_t> StopPoll;
  std::atomic<std::uint8_t> ReplyArrived;
  std::atomic<std::uint8_t> PollRunning;  // 1 from the thread's start until it has closed the port
  std::atomic<std::uint32_t> OutCount;
  std::atomic<std::int32_t> PrinterIdentity;
  std::atomic<std::uint32_t> ModemStatus;
  std::array<std::atomic<std::uint8_t>, 4> DeviceClaimed;  // [3] unused
  std::array<std::atomic<std::uint8_t>, 4> DrawerSensor;   // [1] drawer 1, [2] drawer 2
  std::atomic<std::int32_t> PollInterval;
  // Beyond the classic record. The baud rate of the open line, so that a sender in any
  // process can allow the time its bytes need.
  std::atomic<std::uint32_t> LineBaud;
  // Who serves the port: the process and the poll thread, the session (each opening of
  // the port starts a new one; a thread of an older session ends without touching the
  // block) and the device whose parser the thread runs.
  std::atomic<std::uint32_t> OwnerProcess;
  std::atomic<std::uint32_t> OwnerThread;
  std::atomic<std::uint32_t> PollSession;
  std::atomic<std::int32_t> ServedDevice;
  // The fill in OutBuffer: its state, the ticket its sender drew and what its write came
  // to (0 written, else the send's error), published before FillState becomes done.
  std::atomic<std::uint32_t> FillState;
  std::atomic<std::uint32_t> FillTicket;
  std::atomic<std::uint32_t> FillResult;
  std::atomic<std::uint32_t> NextTicket;
  // The process that holds each claim flag, so that a claim of a process that has ended
  // no longer counts.
  std::array<std::atomic<std::uint32_t>, 4> ClaimProcess;
  // The ESC t table the printer has selected as the last sender of text knew it
  // (kCodeTableUnknown when nobody knows): printer objects of every process print
  // through the one printer, so each starts from what the others left.
  std::atomic<std::uint32_t> CodeTable;
  // The zero bytes that end the command the printer was left in (0 between commands),
  // as the scan of everything written (LineScan) says. A transfer that was cut (its
  // sender or the serving thread gone, its fill withdrawn, the port shut) leaves it above
  // 0, and whoever next holds the transfer first ends that command with them: they end a
  // bit image as white dots and the printer ignores them in text.
  std::atomic<std::uint32_t> CommandOwed;
  // The news of the line: the ring, its count, the last status block (bit 31 set once one
  // has been seen, its first byte in bits 8 to 15, its third in bits 0 to 7), and the
  // processes whose news thread is woken when there is more.
  alignas(8) std::array<NewsRingItem, kNewsRingItems> NewsRing;
  std::atomic<std::uint32_t> NewsCount;
  std::atomic<std::uint32_t> LastStatus;
  std::atomic<std::uint32_t> NewsEpoch;  // new for every fresh start of the block
  std::array<std::atomic<std::uint32_t>, kNewsListenerSlots> NewsListeners;
  // Every live claim with its holder; DeviceClaimed and ClaimProcess follow from it.
  std::array<ClaimSlot, kClaimSlots> Claims;
  // Bytes of the send in progress not yet on the line: set by its sender when it starts,
  // lowered as each chunk goes out, so that a send whose waits gave up still answers by
  // what reached the line.
  std::atomic<std::uint32_t> SendOwed;
  // Every byte written to the line, followed command by command; only the writer of the
  // transfer in progress touches it.
  cmd::CommandScan LineScan;
  // When the line will have sent every byte written to it so far, as its rate reckons
  // it (monotonic milliseconds times 1000): the printer answers a request no sooner.
  std::atomic<std::uint64_t> LineFreeUs;
  // While a chunk is being written, the most filler it could leave owed (however much of
  // it goes out); afterwards what is left of such a bound that a writer that ended inside
  // its write left behind. Whoever next holds the transfer sends at least this much
  // filler: the scan cannot know what became of a dead writer's last chunk.
  std::atomic<std::uint32_t> CutOwed;
  // What the printer holds of the settings it was sent and what the print calls so far
  // asked for, as the printer objects keep it (0: nothing known). Printer objects of every
  // process print through the one printer, so each starts from what the others left;
  // they read and write it while they hold the transfer lock.
  std::array<std::atomic<std::uint32_t>, kPrinterModeWords> PrinterModes;
};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the shared block needs lock-free atomics");
static_assert(sizeof(std::atomic<std::uint8_t>) == 1 && sizeof(std::atomic<std::uint32_t>) == 4 &&
                  sizeof(std::atomic<std::uint64_t>) == 8,
              "the shared block's atomics have the sizes of their values");
static_assert(sizeof(SharedPortBlock) == 4360, "one layout for 32-bit and 64-bit modules");
static_assert(offsetof(SharedPortBlock, Owner) == 4 && offsetof(SharedPortBlock, PortHandle) == 8 &&
                  offsetof(SharedPortBlock, OutBuffer) == 16 && offsetof(SharedPortBlock, PrinterRxCount) == 2064 &&
                  offsetof(SharedPortBlock, DrawerRxCount) == 3092 && offsetof(SharedPortBlock, SendBusy) == 3096 &&
                  offsetof(SharedPortBlock, OutCount) == 3100 && offsetof(SharedPortBlock, DeviceClaimed) == 3112 &&
                  offsetof(SharedPortBlock, LineBaud) == 3124 && offsetof(SharedPortBlock, FillState) == 3144 &&
                  offsetof(SharedPortBlock, ClaimProcess) == 3160 && offsetof(SharedPortBlock, CodeTable) == 3176 &&
                  offsetof(SharedPortBlock, CommandOwed) == 3180 && offsetof(SharedPortBlock, NewsRing) == 3184 &&
                  offsetof(SharedPortBlock, NewsCount) == 3696 && offsetof(SharedPortBlock, NewsListeners) == 3708 &&
                  offsetof(SharedPortBlock, Claims) == 3968 && offsetof(SharedPortBlock, SendOwed) == 4096 &&
                  offsetof(SharedPortBlock, LineScan) == 4100 && offsetof(SharedPortBlock, LineFreeUs) == 4152 &&
                  offsetof(SharedPortBlock, CutOwed) == 4160 && offsetof(SharedPortBlock, PrinterModes) == 4164,
              "one layout for 32-bit and 64-bit modules");

// Puts the block to its initial values: everything 0 but PollInterval 1, CodeTable
// unknown, a new NewsEpoch and Layout (for a fresh block, and tests that share one process).
void ResetSharedBlock(SharedPortBlock& block);

// True when the block holds the layout of a module of another version ("KDP" and another
// version number): such a block is refused, never rebuilt. Any other value than ours is
// damage.
bool ForeignLayout(std::uint32_t layout);

// The first field of the block found out of its bounds, and the value it held.
struct BlockFault {
  const char* field;
  std::uint32_t value;
};

// Checks every count, flag, index and state of the block against the bounds that the
// module itself can leave in it (the block is memory that any process can write, so it is
// read as input); the line's scan is left to the transfers. Process ids are not judged here: a dead one is the ordinary
// trace of a process that ended, and is handled where it is read. nullopt when the block is sound.
std::optional<BlockFault> CheckSharedBlock(const SharedPortBlock& block);

// Puts a damaged block to a fresh state as ResetSharedBlock does, but with its session and
// ticket counters moved on from where they stood, so that a poll thread or a sender of
// the old state can never take the new one for its own.
void RebuildSharedBlock(SharedPortBlock& block);

}  // namespace kd
