// The named kernel objects of one shared port: the same names in every process and in
// 32-bit and 64-bit modules alike, each a fixed prefix followed by the port's object name
// (see shared_port.h), so that every port has its own.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kd {

inline constexpr const char kPollEventName[] = "KD-PRT POLL COM TIMMER";      // wakes the poll thread
inline constexpr const char kSendDoneEventName[] = "KD-PRT SEND DONE";        // a fill has been written
inline constexpr const char kReplyEventName[] = "KD-PRT REPLY ARRIVED";       // input has been read
inline constexpr const char kPollStoppedEventName[] = "KD-PRT POLL STOPPED";  // a poll thread has ended
inline constexpr const char kPortLockName[] = "KD-R310 Port Claim";           // claims and releases, one at a time
inline constexpr const char kTransferLockName[] = "KD-R310 Port Transfer";    // one transfer at a time

// The name of one of the port's objects.
inline std::string PortSignalName(const char* prefix, const std::string& portObjectName) {
  return std::string(prefix) + " " + portObjectName;
}

struct PortSignals {
  platform::NamedEvent poll;
  platform::NamedEvent sendDone;
  platform::NamedEvent reply;
  platform::NamedEvent pollStopped;
  platform::NamedMutex claimLock;
  platform::NamedMutex transferLock;
};

// Creates (or opens) the objects of the port of that object name.
PortSignals MakePortSignals(const std::string& portObjectName);

}  // namespace kd
