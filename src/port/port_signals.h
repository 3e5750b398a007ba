// The named kernel objects of the shared port: the same names in every process and in
// 32-bit and 64-bit modules alike.
#pragma once

#include "platform/platform.h"

namespace kd {

inline constexpr const char kPollEventName[] = "KD-PRT POLL COM TIMMER";      // wakes the poll thread
inline constexpr const char kSendDoneEventName[] = "KD-PRT SEND DONE";        // a fill has been written
inline constexpr const char kReplyEventName[] = "KD-PRT REPLY ARRIVED";       // input has been read
inline constexpr const char kPollStoppedEventName[] = "KD-PRT POLL STOPPED";  // a poll thread has ended
inline constexpr const char kPortLockName[] = "KD-R310 Port Claim";           // claims and releases, one at a time
inline constexpr const char kTransferLockName[] = "KD-R310 Port Transfer";    // one transfer at a time

struct PortSignals {
  platform::NamedEvent poll;
  platform::NamedEvent sendDone;
  platform::NamedEvent reply;
  platform::NamedEvent pollStopped;
  platform::NamedMutex claimLock;
  platform::NamedMutex transferLock;
};

// The objects of this process, created at first use.
const PortSignals& Signals();

}  // namespace kd
