#include "printer/status_watch.h"

#include "base/opos.h"

namespace kd {

Paper PaperFrom(bool empty, bool nearEnd) {
  // Empty wins when both flags are set.
  if (empty) return Paper::Empty;
  return nearEnd ? Paper::NearEnd : Paper::Ok;
}

void StatusWatch::Reset(const PrinterReading& now) {
  const std::lock_guard<std::mutex> guard(lock_);
  last_ = now;
  known_ = true;
}

std::vector<std::int32_t> StatusWatch::Changes(const PrinterReading& now, bool reportPower) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::int32_t> codes;
  if (known_) {
    if (reportPower && now.powerState != last_.powerState &&
        (now.powerState == opos::kPowerOnline || now.powerState == opos::kPowerOffOffline)) {
      codes.push_back(now.powerState);
    }
    if (now.coverOpen != last_.coverOpen)
      codes.push_back(now.coverOpen ? opos::kStatusCoverOpen : opos::kStatusCoverOk);
    if (now.paper != last_.paper) {
      switch (now.paper) {
        case Paper::Empty: codes.push_back(opos::kStatusRecEmpty); break;
        case Paper::NearEnd: codes.push_back(opos::kStatusRecNearEmpty); break;
        case Paper::Ok: codes.push_back(opos::kStatusRecPaperOk); break;
      }
    }
  }
  last_ = now;
  known_ = true;
  return codes;
}

}  // namespace kd
