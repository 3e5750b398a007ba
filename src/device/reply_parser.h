// The one parser of what the printer sends on its own, as the printer object and the
// drawer objects read it on their poll threads. What the replies mean is shared: the
// sensor bit and the identity go into the shared block, every reply is published as
// news for the objects of every process (device/line_news.h), the notices that ask for
// it turn the automatic status back on, unknown bytes give one trace line each. What
// the serving device answers beyond that goes through its hooks.
#pragma once

#include <cstdint>
#include <span>

#include "device/reply_formats.h"

namespace kd {

class SharedPort;

class ReplyHooks {
 public:
  // A status block; the drawer sensor is already stored and the block published.
  virtual void StatusBlock(std::span<const std::uint8_t> block) = 0;
  // The printer says it is on line again; the status back is turned on after this.
  virtual void OnlineNotice() = 0;
  // The notice 37 23 00.
  virtual void Notice3723() = 0;

 protected:
  ReplyHooks() = default;
  ReplyHooks(const ReplyHooks&) = default;
  ReplyHooks& operator=(const ReplyHooks&) = default;
  ~ReplyHooks() = default;
};

class DeviceReplyParser {
 public:
  // ffIsReply: the byte FF is a notice (the drawer's reading), which asks for the status
  // back again; otherwise it is an unknown byte.
  DeviceReplyParser(ReplyHooks& hooks, bool ffIsReply) : hooks_(hooks), ffIsReply_(ffIsReply) {}

  // Parses one read of the port; a reply cut by its end is held over for the next.
  void Parse(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count);
  // Forgets what was held over (a new port, a new stream).
  void Reset() { stream_ = ReplyStream{}; }

 private:
  void Handle(SharedPort& port, const ReplyMatch& match, std::span<const std::uint8_t> reply);

  ReplyHooks& hooks_;
  bool ffIsReply_;
  ReplyStream stream_;
};

}  // namespace kd
