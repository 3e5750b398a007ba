// The drawers' statistics, the kick that counts in them, and the firmware methods they
// answer with 106.
#include <array>

#include "drawer/cash_drawer_device.h"
#include "port/port_io.h"

namespace kd {

namespace {

constexpr const char kGoodOpenings[] = "DrawerGoodOpenCount";
constexpr const char kFailedOpenings[] = "DrawerFailedOpenCount";
constexpr const char kCommunicationErrors[] = "CommunicationErrorCount";

constexpr std::array<StatisticsCounter, 3> kCounters{{
    {kGoodOpenings, true},
    {kFailedOpenings, true},
    {kCommunicationErrors, true},
}};

}  // namespace

DeviceStatistics CCashDrawerDevice::MakeStatistics() const {
  return DeviceStatistics({"CashDrawer", DrawerNumber == 1 ? "CashDrawer1" : "CashDrawer2", "RS232"}, kCounters);
}

std::int32_t CCashDrawerDevice::EnabledTest() const {
  if (Opened != 1) return opos::kClosed;
  if (!ClaimedHere()) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  return opos::kSuccess;
}

// The kick goes through the printer: while its line says it is off (CTS low) nothing is
// sent and the drawer reports it off line.
std::int32_t CCashDrawerDevice::OpenDrawer() {
  if (DeviceEnabled != 1) return opos::kIllegal;
  if (CheckOnline(Line()) != opos::kSuccess) {
    statistics_.Add(kFailedOpenings);
    return opos::kOffline;
  }
  const std::int32_t sent = SendKick();
  if (sent != opos::kSuccess) statistics_.Add(kCommunicationErrors);
  statistics_.Add(sent == opos::kSuccess ? kGoodOpenings : kFailedOpenings);
  return sent;
}

std::int32_t CCashDrawerDevice::ResetStatistics(const std::string& names) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Reset(names);
}
std::int32_t CCashDrawerDevice::RetrieveStatistics(std::string& names) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Retrieve(names);
}
std::int32_t CCashDrawerDevice::UpdateStatistics(const std::string& values) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : statistics_.Update(values);
}
std::int32_t CCashDrawerDevice::CompareFirmwareVersion(const std::string& /*fileName*/, std::int32_t& /*result*/) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : opos::kIllegal;
}
std::int32_t CCashDrawerDevice::UpdateFirmware(const std::string& /*fileName*/) {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : opos::kIllegal;
}

}  // namespace kd
