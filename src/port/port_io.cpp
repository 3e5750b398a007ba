#include "port/port_io.h"

#include <algorithm>
#include <cstring>

#include "module/opos.h"
#include "port/commands.h"

namespace kd {

namespace {

thread_local bool t_onPollThread = false;
thread_local std::uint32_t t_failedSends = 0;  // sends of this thread that failed (SendWatch)

// A chunk that makes no progress this many times in a row (each write may take its
// 100 ms time-out) means the port is stuck: the send fails rather than hangs.
constexpr int kMaxStalledWrites = 30;

bool WriteAll(platform::SerialPort& port, const std::uint8_t* data, std::uint32_t count) {
  std::uint32_t done = 0;
  int stalled = 0;
  while (done < count) {
    const std::uint32_t chunk = std::min(kWriteChunkBytes, count - done);
    std::uint32_t written = 0;
    if (port.Write(data + done, chunk, written) != platform::kErrorSuccess) return false;
    if (written == 0) {
      if (++stalled >= kMaxStalledWrites) return false;
      continue;
    }
    stalled = 0;
    done += std::min(written, chunk);
  }
  return true;
}

// Sleeps of 10 ms that count bytes need on the line: 10 bits each at the baud rate.
std::uint32_t LineSleeps(std::uint32_t count, std::uint32_t baud) {
  if (baud == 0) return 0;
  const std::uint64_t ms = (static_cast<std::uint64_t>(count) * 10u * 1000u + baud - 1) / baud;
  return static_cast<std::uint32_t>((ms + kSendWaitStepMs - 1) / kSendWaitStepMs);
}

std::int32_t SendOnce(SharedPortBlock& block, const std::uint8_t* bytes, std::uint32_t count) {
  block.PollInterval.store(kPollIntervalStart);
  if (block.SendBusy.exchange(1, std::memory_order_acq_rel) != 0) {
    if (t_onPollThread) return opos::kIllegal;
    for (std::uint32_t i = 0; i < kSendWaitSleeps; ++i) {
      platform::SleepMs(kSendWaitStepMs);
      if (block.SendBusy.load(std::memory_order_acquire) == 0) break;
    }
    return opos::kIllegal;
  }
  if (count == 0) {
    block.SendBusy.store(0, std::memory_order_release);
    return opos::kSuccess;
  }
  std::memcpy(block.OutBuffer.data(), bytes, count);
  block.SendFailed.store(0, std::memory_order_relaxed);
  block.OutCount.store(count, std::memory_order_release);
  if (t_onPollThread) return opos::kSuccess;
  const std::uint32_t sleeps = kSendWaitSleeps + LineSleeps(count, block.LineBaud.load());
  for (std::uint32_t i = 0; i < sleeps; ++i) {
    platform::SleepMs(kSendWaitStepMs);
    if (block.SendBusy.load(std::memory_order_acquire) == 0) {
      return block.SendFailed.load(std::memory_order_relaxed) ? opos::kIllegal : opos::kSuccess;
    }
  }
  return opos::kIllegal;
}

std::int32_t SendCommand(std::uint8_t prefix, std::uint8_t code, std::uint8_t argument) {
  const std::uint8_t bytes[] = {prefix, code, argument};
  return SendToPort(bytes, sizeof(bytes)) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

}  // namespace

void MarkPollThread() { t_onPollThread = true; }

void TransferOnce(SharedPortBlock& block, platform::SerialPort& port) {
  const std::uint32_t queued = block.OutCount.load(std::memory_order_acquire);
  if (queued != 0) {
    block.PollInterval.store(kPollIntervalStart);
    const bool written = WriteAll(port, block.OutBuffer.data(), std::min<std::uint32_t>(queued, kPortBufferBytes));
    block.SendFailed.store(written ? 0 : 1, std::memory_order_relaxed);
    block.OutCount.store(0, std::memory_order_release);
    block.SendBusy.store(0, std::memory_order_release);
  }

  std::uint32_t modem = 0;
  if (port.ModemStatus(modem) != platform::kErrorSuccess) modem = 0;
  block.ModemStatus.store(modem, std::memory_order_release);

  std::uint32_t waiting = 0;
  if (port.InputWaiting(waiting) != platform::kErrorSuccess || waiting == 0) return;
  std::array<std::uint8_t, kPortBufferBytes> input{};
  std::uint32_t got = 0;
  if (port.Read(input.data(), std::min<std::uint32_t>(waiting, kPortBufferBytes), got) != platform::kErrorSuccess ||
      got == 0) {
    return;
  }
  got = std::min<std::uint32_t>(got, kPortBufferBytes);
  std::memcpy(block.PrinterRxBuffer.data(), input.data(), got);
  std::memcpy(block.DrawerRxBuffer.data(), input.data(), got);
  block.PrinterRxCount.store(got, std::memory_order_release);
  block.DrawerRxCount.store(got, std::memory_order_release);
  block.ReplyArrived.store(1, std::memory_order_release);
}

namespace {

std::int32_t SendInFills(const std::uint8_t* bytes, std::uint32_t count) {
  SharedPortBlock& block = SharedBlock();
  if (count <= kPortBufferBytes) return SendOnce(block, bytes, count);
  if (t_onPollThread) return opos::kIllegal;  // cannot wait for its own fills
  for (std::uint32_t offset = 0; offset < count; offset += kPortBufferBytes) {
    const std::uint32_t piece = std::min<std::uint32_t>(kPortBufferBytes, count - offset);
    if (const std::int32_t result = SendOnce(block, bytes + offset, piece); result != opos::kSuccess) return result;
  }
  return opos::kSuccess;
}

}  // namespace

std::int32_t SendToPort(const std::uint8_t* bytes, std::uint32_t count) {
  const std::int32_t result = SendInFills(bytes, count);
  if (result != opos::kSuccess) ++t_failedSends;
  return result;
}

SendWatch::SendWatch() : start_(t_failedSends) {}
bool SendWatch::Failed() const { return t_failedSends != start_; }

std::int32_t WaitForReply(std::int32_t count) {
  SharedPortBlock& block = SharedBlock();
  for (std::int32_t i = 0; i < count; ++i) {
    platform::SleepMs(1);
    if (block.ReplyArrived.load(std::memory_order_acquire) == 1) {
      block.ReplyArrived.store(0, std::memory_order_relaxed);
      return 0;
    }
  }
  return 1;
}

std::int32_t CheckOnline() {
  return (SharedBlock().ModemStatus.load(std::memory_order_acquire) & platform::kModemCts) ? opos::kSuccess
                                                                                           : opos::kFailure;
}

std::int32_t SetLineSpacing(std::uint8_t dots) { return SendCommand(cmd::ESC, cmd::kLineSpacing, dots); }
// The printer runs code table 0 whatever character set is configured.
std::int32_t SelectCodeTable(std::int32_t /*characterSet*/) { return SendCommand(cmd::ESC, cmd::kCodeTable, 0); }
std::int32_t SetPrintMode(std::uint8_t mode) { return SendCommand(cmd::ESC, cmd::kPrintMode, mode); }

std::int32_t EnableStatusBack() {
  SendToPort(cmd::kSelectPrinter);
  SendToPort(cmd::kStatusBackOn);
  return opos::kSuccess;
}

std::int32_t RequestIdentity() {
  if (SendToPort(cmd::kRequestIdentity) != opos::kSuccess) return opos::kFailure;
  return WaitForReply(kIdentityWaitMs) == 0 ? opos::kSuccess : opos::kNoHardware;
}

}  // namespace kd
