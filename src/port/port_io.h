// Transfers through the poll thread: the send and reply handshakes, the online test and
// the small commands of the claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "port/shared_port_block.h"

namespace kd {

inline constexpr std::uint32_t kWriteChunkBytes = 64;
inline constexpr std::uint32_t kSendWaitSleeps = 100;
inline constexpr std::uint32_t kSendWaitStepMs = 10;
inline constexpr std::int32_t kIdentityWaitMs = 6000;

// One transfer step of the poll thread: writes what is queued (in 64-byte chunks, every
// byte, unless the port fails), reads the modem status and whatever input is waiting.
void TransferOnce(SharedPortBlock& block, platform::SerialPort& port);

// Queues bytes for the poll thread and waits until they are written: 0, or 106 when the
// port was busy, the write did not happen in time or the port failed. Sends longer
// than OutBuffer go out as successive fills, in order. On the poll thread itself the
// bytes are only queued (106 at once when another send is pending).
std::int32_t SendToPort(const std::uint8_t* bytes, std::uint32_t count);
template <std::size_t N>
std::int32_t SendToPort(const std::array<std::uint8_t, N>& bytes) {
  return SendToPort(bytes.data(), static_cast<std::uint32_t>(N));
}

// 0 when any input arrived within count sleeps of 1 ms (consuming the arrival), else 1.
std::int32_t WaitForReply(std::int32_t count);

// 0 when the last transfer step saw CTS, else 111.
std::int32_t CheckOnline();

std::int32_t SetLineSpacing(std::uint8_t dots);
std::int32_t SelectCodeTable(std::int32_t characterSet);
std::int32_t SetPrintMode(std::uint8_t mode);
std::int32_t EnableStatusBack();
std::int32_t RequestIdentity();

// Marks the calling thread as a poll thread (its sends only queue).
void MarkPollThread();

// Notices whether any send of the calling thread failed since its construction.
class SendWatch {
 public:
  SendWatch();
  bool Failed() const;

 private:
  std::uint32_t start_;
};

}  // namespace kd
