// The one record of the serial port that every process using the module shares.
//
// Counts and flags are atomics so that the handshakes between senders, the poll thread
// and the processes keep their order: a buffer is filled before its count is published
// (release), and read after the count is seen (acquire). Atomics of these sizes are
// lock-free, so they work in memory shared between processes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kd {

inline constexpr std::size_t kPortBufferBytes = 1024;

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

struct SharedPortBlock {
  std::atomic<std::int32_t> Owner;
  std::atomic<std::intptr_t> PortHandle;  // valid only in the process whose device opened the port
  std::array<std::uint8_t, kPortBufferBytes> OutBuffer;
  std::array<std::uint8_t, kPortBufferBytes> PrinterRxBuffer;
  std::atomic<std::uint32_t> PrinterRxCount;
  std::array<std::uint8_t, kPortBufferBytes> DrawerRxBuffer;
  std::atomic<std::uint32_t> DrawerRxCount;
  std::atomic<std::uint8_t> SendBusy;
  std::atomic<std::uint32_t> OutCount;
  std::atomic<std::int32_t> PrinterIdentity;
  std::atomic<std::uint8_t> StopPoll;
  std::atomic<std::uint8_t> ReplyArrived;
  std::atomic<std::uint32_t> ModemStatus;
  std::array<std::atomic<std::uint8_t>, 3> DeviceClaimed;
  std::array<std::atomic<std::uint8_t>, 3> DrawerSensor;  // [1] drawer 1, [2] drawer 2
  std::atomic<std::int32_t> PollInterval;
  // Beyond the classic record: what the last write of a send came to (0 written,
  // 1 the port failed), published before SendBusy is cleared, and the baud rate of the
  // open line, so that a sender in any process can allow the time its bytes need.
  std::atomic<std::uint8_t> SendFailed;
  std::atomic<std::uint32_t> LineBaud;
};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "the shared block needs lock-free atomics");

// The block of this system. On first use by any process it holds its initial values:
// everything 0 but PollInterval 1.
SharedPortBlock& SharedBlock();

// Puts the block back to its initial values (for tests that share one process).
void ResetSharedBlock(SharedPortBlock& block);

}  // namespace kd
