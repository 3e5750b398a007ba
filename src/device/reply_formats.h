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

// Joins the start of a reply held over from the last read with the bytes of the next.
class ReplyStream {
 public:
  std::vector<std::uint8_t> Join(const std::uint8_t* bytes, std::uint32_t count);
  void Hold(std::span<const std::uint8_t> tail);

 private:
  std::vector<std::uint8_t> held_;
};

}  // namespace kd
