// The logic of one cash drawer on the printer's drawer-kick connector.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "automation/cmd_target.h"
#include "base/opos.h"
#include "base/relaxed_int.h"
#include "device/device_statistics.h"
#include "device/device_status.h"
#include "device/reply_parser.h"
#include "device/reply_watch.h"
#include "drawer/drawer_events.h"
#include "port/port_claim.h"
#include "port/port_news.h"
#include "port/shared_port.h"

namespace kd {

inline constexpr const char kDrawerRegistryBase[] = "SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer";

class CCashDrawerDevice : private ReplyHooks {
  // The table of the property writes (cash_drawer_device.cpp): its checks and stores
  // reach the parts of the object that each write changes.
  friend struct DrawerWrites;

 public:
  // owner is the automation object that contains this device; the drawer's poll thread
  // keeps it alive while it runs.
  CCashDrawerDevice(CCmdTarget& owner, std::int8_t drawerNumber);
  ~CCashDrawerDevice();
  CCashDrawerDevice(const CCashDrawerDevice&) = delete;
  CCashDrawerDevice& operator=(const CCashDrawerDevice&) = delete;

  std::int32_t OpenService(const std::string& deviceClass, const std::string& deviceName,
                           std::shared_ptr<EventTarget> events = nullptr);
  std::int32_t Claim(std::int32_t timeout);
  std::int32_t Close();
  std::int32_t Release();
  std::int32_t CheckHealth(std::int32_t level);
  std::int32_t GetPropertyNumber(std::int32_t index);
  // The property writes answer the result that ResultCode then reads.
  std::int32_t SetPropertyNumber(std::int32_t index, std::int32_t value);
  std::string GetPropertyString(std::int32_t index);
  std::int32_t SetPropertyString(std::int32_t index, const std::string& text);
  std::int32_t COFreezeEvents(bool freeze);
  std::int32_t OpenDrawer();
  // Waits until the sensor reads closed. This hardware has no beeper: the beep
  // arguments are accepted and not used.
  std::int32_t WaitForDrawerClose(std::int32_t beepTimeout, std::int32_t beepFrequency, std::int32_t beepDuration,
                                  std::int32_t beepDelay);
  std::int32_t ResetStatistics(const std::string& names);
  std::int32_t RetrieveStatistics(std::string& names);
  std::int32_t UpdateStatistics(const std::string& values);
  // The drawers' firmware is the printer's, which cannot be read or written over the
  // line: 106 (capabilities 0).
  std::int32_t CompareFirmwareVersion(const std::string& fileName, std::int32_t& result);
  std::int32_t UpdateFirmware(const std::string& fileName);

  // The printer's replies, on the drawer's poll thread.
  void DrawerReplyParser(const std::uint8_t* bytes, std::uint32_t count);
  // Reads the news of the line that this drawer has not read yet (on the news thread too).
  void RepliesParsed();

  // Fields, named after the OPOS properties they hold.
  std::string DeviceName;
  std::string Port;
  std::string LineSettings;
  std::string Baudrate;
  std::string Parity;
  std::string Protocol;
  std::string DeviceDescription = "Keldar CashDrawer";
  std::string ServiceObjectDescription = "OPOS CashDrawer Service Object";
  std::string CheckHealthText;
  RelaxedInt CapPowerReporting = opos::kPowerReportingStandard;
  std::uint8_t CapStatus = 1;
  std::uint8_t CDOpenStatus = 0;
  RelaxedInt PowerState = opos::kPowerUnknown;
  RelaxedInt PowerNotify = 0;
  RelaxedInt Opened = 0;
  RelaxedInt DeviceEnabled = 0;
  std::int32_t ServiceObjectVersion = 1010000;
  std::int8_t DrawerNumber;
  // ResultCode, ResultCodeExtended and State, kept by the dispatch of every call.
  DeviceStatus Status;

 private:
  // The drawer's place on the shared port.
  PortDevice PortPlace() const;
  std::int32_t CloseSerialised(PortClaim& port);
  bool DrawerOpened() const;
  bool DrawerOpened(bool sensorHigh) const;
  void HearNews(const NewsItem& item);
  bool ClaimedHere() const;
  std::int32_t SendKick();
  // 101 closed, 103 not claimed, 105 disabled, else 0.
  std::int32_t EnabledTest() const;
  DeviceStatistics MakeStatistics() const;

  // ReplyHooks: the drawer answers nothing more on the line; what the replies mean for
  // it comes as news (HearNews).
  void StatusBlock(std::span<const std::uint8_t> block) override;
  void OnlineNotice() override;
  void Notice3723() override;

  // The port of Port, from OpenService on (kept for the process's life).
  SharedPort& Line() const { return *port_; }
  CCmdTarget& owner_;
  SharedPort* port_ = nullptr;
  DeviceReplyParser replies_{*this, true};
  std::mutex newsLock_;  // the poll thread and the news thread may both read the news
  NewsCursor news_;
  ReplyWatcher newsWatch_{[this] { RepliesParsed(); }};  // the news thread calls this object through it
  RelaxedInt FreezeEvents = 0;
  DeviceStatistics statistics_ = MakeStatistics();
  DrawerEvents events_{owner_, [this] { return DrawerOpened(); }, [this] { return DeviceEnabled == 1; }};
};

}  // namespace kd
