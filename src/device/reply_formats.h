// What the printer sends on its own: status blocks, identity replies and notices, and
// the stream that holds a reply cut by the end of one read over to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kd {

enum class Reply {
  StatusBlock,
  IdentityKeldar,
  IdentityEpson,
  OnlineNotice,
  Notice3723,
  Notice3724,
  FFNotice,
  Unknown
};

struct ReplyMatch {
  Reply kind;
  std::size_t length;  // bytes the reply takes (1 for an unknown byte)
  bool incomplete;     // the bytes are the start of a reply that the next read completes
};

// Recognises the reply that starts at the first byte. The byte FF is a reply only for
// the drawer's parser (ffIsReply). Nothing past the end of bytes is read.
ReplyMatch MatchReply(std::span<const std::uint8_t> bytes, bool ffIsReply);

// Status block fields.
bool StatusCoverOpen(std::span<const std::uint8_t> block);
bool StatusDrawerSensor(std::span<const std::uint8_t> block);
bool StatusPaperNearEnd(std::span<const std::uint8_t> block);
bool StatusPaperOut(std::span<const std::uint8_t> block);

// Joins the start of a reply held over from the last read with the bytes of the next. The
// printer sends its replies whole: when the rest has not come within the hold limit, what
// was held is no reply but stray bytes, and it is dropped so that it cannot swallow the
// start of the next real one.
class ReplyStream {
 public:
  // nowMs is the time of this read; held bytes older than holdLimitMs are dropped first
  // (dropped tells how many).
  std::vector<std::uint8_t> Join(const std::uint8_t* bytes, std::uint32_t count, std::uint64_t nowMs,
                                 std::uint64_t holdLimitMs, std::size_t& dropped);
  void Hold(std::span<const std::uint8_t> tail, std::uint64_t nowMs);

 private:
  std::vector<std::uint8_t> held_;
  std::uint64_t heldAtMs_ = 0;
};

// How long the start of a reply is held for its rest: a few character times at the line's
// rate, and at least what the poll thread may take between two reads of one reply.
std::uint64_t ReplyHoldLimitMs(std::uint32_t baud);

}  // namespace kd
