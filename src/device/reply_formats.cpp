#include "device/reply_formats.h"

#include <algorithm>
#include <array>

namespace kd {

namespace {

constexpr std::size_t kStatusBlockBytes = 4;
constexpr std::size_t kIdentityBytes = 7;  // six letters and a terminating zero, which is not tested
constexpr std::size_t kNoticeBytes = 3;

struct FixedReply {
  Reply kind;
  std::array<std::uint8_t, 6> pattern;
  std::size_t tested;  // bytes of the pattern that must match
  std::size_t length;
};

constexpr FixedReply kFixedReplies[] = {
    {Reply::IdentityKeldar, {'K', 'E', 'L', 'D', 'A', 'R'}, 6, kIdentityBytes},
    {Reply::IdentityEpson, {'_', 'E', 'P', 'S', 'O', 'N'}, 6, kIdentityBytes},
    {Reply::OnlineNotice, {0x3B, 0x31, 0x00}, 3, kNoticeBytes},
    {Reply::Notice3723, {0x37, 0x23, 0x00}, 3, kNoticeBytes},
    {Reply::Notice3724, {0x37, 0x24, 0x00}, 3, kNoticeBytes},
};

// The fixed bits of a status block: in the first byte bits 0, 1 and 7 clear and bit 4 set;
// in each of the other three bits 4 and 7 clear. A status block's first byte, which has
// bit 4 set, can therefore never pass for one of the others: stray bytes before a block
// cannot make a block of their own out of its start.
bool StatusFirst(std::uint8_t b0) { return (b0 & 0x93) == 0x10; }
bool StatusLater(std::uint8_t b) { return (b & 0x90) == 0x00; }

// A status block when the bytes there (as many of its four as have come) have its fixed bits.
bool StatusBlockAt(std::span<const std::uint8_t> bytes) {
  if (!StatusFirst(bytes[0])) return false;
  const std::size_t known = std::min(bytes.size(), kStatusBlockBytes);
  return std::all_of(bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(known), StatusLater);
}

// Characters of line time that the rest of a reply may take to follow its start (the
// longest reply is 7 bytes), and the least time allowed for it whatever the rate.
constexpr std::uint64_t kHoldChars = 8;
constexpr std::uint64_t kHoldFloorMs = 50;

}  // namespace

ReplyMatch MatchReply(std::span<const std::uint8_t> bytes, bool ffIsReply) {
  const std::size_t n = bytes.size();
  if (n == 0) return {Reply::Unknown, 0, true};
  if (StatusBlockAt(bytes)) return {Reply::StatusBlock, kStatusBlockBytes, n < kStatusBlockBytes};
  if (ffIsReply && bytes[0] == 0xFF) return {Reply::FFNotice, 1, false};
  for (const FixedReply& reply : kFixedReplies) {
    const std::size_t compared = std::min(n, reply.tested);
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared), reply.pattern.begin())) {
      continue;
    }
    return {reply.kind, reply.length, n < reply.length};
  }
  return {Reply::Unknown, 1, false};
}

bool StatusCoverOpen(std::span<const std::uint8_t> block) { return (block[0] & 0x20) != 0; }
bool StatusDrawerSensor(std::span<const std::uint8_t> block) { return (block[0] & 0x04) != 0; }
bool StatusPaperNearEnd(std::span<const std::uint8_t> block) { return (block[2] & 0x03) != 0; }
bool StatusPaperOut(std::span<const std::uint8_t> block) { return (block[2] & 0x0C) != 0; }

std::vector<std::uint8_t> ReplyStream::Join(const std::uint8_t* bytes, std::uint32_t count, std::uint64_t nowMs,
                                            std::uint64_t holdLimitMs, std::size_t& dropped) {
  dropped = 0;
  if (!held_.empty() && nowMs - heldAtMs_ > holdLimitMs) {
    dropped = held_.size();
    held_.clear();
  }
  std::vector<std::uint8_t> joined;
  joined.reserve(held_.size() + count);
  joined.swap(held_);
  joined.insert(joined.end(), bytes, bytes + count);
  return joined;
}

void ReplyStream::Hold(std::span<const std::uint8_t> tail, std::uint64_t nowMs) {
  heldAtMs_ = nowMs;  // the rest is waited for from the last bytes that came
  held_.assign(tail.begin(), tail.end());
}

std::uint64_t ReplyHoldLimitMs(std::uint32_t baud) {
  if (baud == 0) return kHoldFloorMs;
  return std::max(kHoldFloorMs, (kHoldChars * 10u * 1000u + baud - 1) / baud);
}

}  // namespace kd
