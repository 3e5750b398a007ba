// Transfers through the poll thread: the send and reply handshakes, the online test and
// the small commands of the claims.
//
// A send holds the transfer lock (a named mutex of all processes) from its first fill to
// its last, so that its bytes reach the line as one unbroken stream. In the process whose
// poll thread serves the port the sender writes each fill on the port itself. A sender in
// another process hands each fill to the poll thread with a ticket; the poll thread
// writes it, publishes the result for that ticket and signals the sender, so that the
// result a sender reads is its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "port/shared_port_block.h"

namespace kd {

class SharedPort;

inline constexpr std::uint32_t kWriteChunkBytes = 64;
inline constexpr std::uint32_t kSendBusyWaitMs = 1000;  // beyond the line time of a fill, or of the fill in progress
inline constexpr std::int32_t kIdentityWaitMs = 6000;
// After a reply that is not the identity, how long the identity itself is waited for.
inline constexpr std::int32_t kIdentityAfterOtherReplyMs = 1000;

// One transfer step of the poll thread: writes the fill that is queued (in chunks of at
// most 64 bytes and about 5 ms of line time, with the line heard between them; every
// byte, unless the port fails or the line takes nothing for kSendBusyWaitMs beyond a
// chunk's line time; after such a failure, until the line takes a byte again, each fill
// fails at its first attempt), then the poll thread's own bytes when no transfer is in
// progress, reads the modem status and whatever input is waiting. hear
// runs once the input is in the receive copies and before ReplyArrived announces it, so
// that a reply's waiter finds what the parser made of it.
void TransferOnce(SharedPort& shared, platform::SerialPort& port, const std::function<void()>& hear = {});

// How long a sender waits for the transfer lock: kSendBusyWaitMs beyond the line time of
// a whole fill, the most that its holder may be writing when it means to let go (a
// printing call stopped by a Release ends after the fill it is in, at 9600 baud a second
// of line time).
std::uint32_t TransferWaitMs(const SharedPortBlock& block);

// Sends bytes through the poll thread and waits until they are written: 0, or 106 when
// no poll thread serves the port (at once), the transfer lock stayed taken for
// TransferWaitMs, a fill was not written within kSendBusyWaitMs plus its time on the
// line, or the port failed. A send that fails leaves nothing queued. On the poll thread
// itself the bytes are written at once when no transfer is in progress, else kept and
// written right after it (0); 106 when more than OutBuffer would wait.
std::int32_t SendToPort(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count);
// What one send came to: its answer (as SendToPort gives it), how many of its bytes were
// written to the port, and how many of those may never have reached the printer. When the
// printer went off meanwhile the port dropped what it still held, and the printer lost
// what it had not printed: the bytes that the line had not sent by its rate when the send
// ended are counted as lost.
struct SendReport {
  std::int32_t result = 0;
  std::uint32_t written = 0;
  std::uint32_t unsure = 0;
  bool offLine = false;
};
SendReport SendCounted(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count);

template <std::size_t N>
std::int32_t SendToPort(SharedPort& port, const std::array<std::uint8_t, N>& bytes) {
  return SendToPort(port, bytes.data(), static_cast<std::uint32_t>(N));
}

// Makes the sends of the calling thread during its life one unbroken stream on the line
// (for a command whose parts go out as several sends, such as a bit image's definition,
// data and print command): no other sender's bytes and none of the poll thread's land
// between them. Other senders wait as for one long send. held() is false when the port
// stayed taken for TransferWaitMs; the sends then fail as they would alone.
class TransferGroup {
 public:
  explicit TransferGroup(SharedPort& port);
  TransferGroup(const TransferGroup&) = delete;
  TransferGroup& operator=(const TransferGroup&) = delete;
  ~TransferGroup();
  bool held() const { return held_; }

 private:
  SharedPort& port_;
  const SharedPort* outer_;  // the port whose transfer an enclosing group of this thread holds
  bool held_ = false;
  bool nested_ = false;  // an enclosing group holds this port's transfer already
};

// While it lives, the sends of the calling thread ask stop() before each fill: once it
// says so, the send ends the printer command it is in with its own bytes (a raster band
// with the rest of its dots, so that the printer is left between commands and nothing
// is owed), then fails (106), and so does every later send of the thread, with nothing
// more on the line; stopped() is true. (A printing call stops this way when the printer
// reports, during the call, that it cannot print.) Gates nest: the innermost one asks.
class FillGate {
 public:
  explicit FillGate(std::function<bool()> stop);
  FillGate(const FillGate&) = delete;
  FillGate& operator=(const FillGate&) = delete;
  ~FillGate();
  bool stopped() const { return stopped_; }
  // Whether the next fill of the calling thread may go out.
  static bool Open();

 private:
  std::function<bool()> stop_;
  FillGate* outer_;
  bool stopped_ = false;
};

// While it lives, the sends of the calling thread are appended to bytes instead of going
// to the line, and succeed (a transaction's output, sent later as one transfer); a
// FillGate that has stopped refuses them as it refuses fills.
class SendCapture {
 public:
  explicit SendCapture(std::vector<std::uint8_t>& bytes);
  SendCapture(const SendCapture&) = delete;
  SendCapture& operator=(const SendCapture&) = delete;
  ~SendCapture();

 private:
  std::vector<std::uint8_t>* outer_;
};

// 0 when any input arrived within count milliseconds (consuming the arrival), else 1.
std::int32_t WaitForReply(SharedPort& port, std::int32_t count);

// 0 when the last transfer step saw CTS, else 111.
std::int32_t CheckOnline(const SharedPort& port);
// As CheckOnline, but when the last step saw CTS low the poll thread is asked for a
// fresh look at the lines first (for at most kFreshLinesMs): a change that its wait
// has not reported yet still counts.
inline constexpr std::uint32_t kFreshLinesMs = 50;
std::int32_t CheckOnlineNow(SharedPort& port);

// True while a live poll thread serves the port (in another process: the thread the block
// names lives, or the process while the thread has not yet said which it is).
bool PortServed(const SharedPortBlock& block);

// The name of the port whose block this is, as the support log names it ("port" when no
// port of this process has it).
std::string LoggedPortName(const SharedPortBlock& block);

// The zero bytes the next holder of the transfer sends before anything else: what ends the
// command the printer was left in, at least what a writer that ended inside a write could
// have left owed.
std::uint32_t FillerDue(const SharedPortBlock& block);

std::int32_t SetLineSpacing(SharedPort& port, std::uint8_t dots);
std::int32_t SelectCodeTable(SharedPort& port, std::uint8_t table);  // ESC t n
std::int32_t SetPrintMode(SharedPort& port, std::uint8_t mode);
std::int32_t EnableStatusBack(SharedPort& port);
// Sends GS I 66 and waits for an answer up to waitMs from the moment the line has sent
// what it held before (the bytes still on their way, as the line's rate reckons them,
// up to kIdentityWaitMs of them): 0, 111 (the send failed) or 107.
std::int32_t RequestIdentity(SharedPort& port, std::int32_t waitMs = kIdentityWaitMs);
// How long a claim with the given time-out waits for the identity: the time-out when one
// is given (above 0), else kIdentityWaitMs.
std::int32_t IdentityWait(std::int32_t claimTimeout);

// Makes the calling thread the poll thread of shared (on the open port) for the scope's
// life: its sends to that port go straight to the line, or wait in the scope for the
// transfer in progress to end.
class PollThreadScope {
 public:
  PollThreadScope(SharedPort& shared, platform::SerialPort& port);
  PollThreadScope(const PollThreadScope&) = delete;
  PollThreadScope& operator=(const PollThreadScope&) = delete;
  ~PollThreadScope();

  SharedPort& shared() const { return shared_; }
  platform::SerialPort& port() const { return port_; }
  std::vector<std::uint8_t>& own() { return own_; }
  // Whether a write failed on this port because the line took nothing (see TransferOnce);
  // the senders of this process that write on the port themselves share it.
  std::atomic<bool>& stalled() { return stalled_; }

 private:
  SharedPort& shared_;
  platform::SerialPort& port_;
  std::vector<std::uint8_t> own_;
  std::atomic<bool> stalled_{false};
};

// Notices whether any send of the calling thread failed since its construction.
class SendWatch {
 public:
  SendWatch();
  bool Failed() const;
  // Whether one of them failed because the printer was off or went off (CTS low) while
  // it was sent: nothing more of it went out once the port had seen that.
  bool WentOffLine() const;

 private:
  std::uint32_t start_;
  std::uint32_t startOffline_;
};

}  // namespace kd
