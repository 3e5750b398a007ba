#include "drawer/cash_drawer_device.h"

#include <array>

#include "base/line_rate.h"
#include "base/printer_commands.h"
#include "base/registry_key.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/health_check.h"
#include "device/line_news.h"
#include "device/port_owner.h"
#include "device/property_writes.h"
#include "device/reply_watch.h"
#include "platform/platform.h"
#include "port/open_port.h"
#include "port/port_claim.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"

namespace kd {

namespace {

constexpr std::uint32_t kSensorPollMs = 20;  // how often WaitForDrawerClose looks at the sensor
// How often a WaitForDrawerClose that is still waiting asks the printer for its status
// again: the status block of the closing may have been lost on a noisy line.
constexpr std::uint32_t kStatusAskMs = 1000;

constexpr const char kAskToOpen[] = "Please press YES to open drawer, or NO for cancel!!";
constexpr const char kAskOpened[] = "Has drawer been opened?";

}  // namespace

CCashDrawerDevice::CCashDrawerDevice(CCmdTarget& owner, std::int8_t drawerNumber)
    : DrawerNumber(drawerNumber), owner_(owner) {}

CCashDrawerDevice::~CCashDrawerDevice() { UnwatchReplies(newsWatch_); }

// ---------------------------------------------------------------- OpenService
std::int32_t CCashDrawerDevice::OpenService(const std::string& /*deviceClass*/, const std::string& deviceName,
                                            std::shared_ptr<EventTarget> events) {
  if (Opened == 1) return opos::kIllegal;
  DeviceName = deviceName;
  CRegistryKey key;
  if (key.Open(platform::RegRoot::LocalMachine, std::string(kDrawerRegistryBase) + "\\" + deviceName,
               platform::kKeyRead) != 0) {
    return opos::kNoService;
  }
  LineSettings.clear();
  if (!key.ReadRequired("Port", trace::kNoPort, Port)) return opos::kNoService;
  if (!key.ReadRequired("Baudrate", trace::kNoBaudrate, Baudrate)) return opos::kNoService;
  LineSettings = Baudrate + kLineFormatSuffix;
  if (!key.ReadRequired("Parity", trace::kNoParity, Parity)) return opos::kNoService;
  if (!key.ReadRequired("Protocol", trace::kNoProtocol, Protocol)) return opos::kNoService;
  const auto polarity = key.ReadString("CDOpenStatus");
  CDOpenStatus = polarity && std::string(polarity.get()) == "1" ? 1 : 0;
  port_ = &SharedPort::Named(Port);
  Opened = 1;
  events_.Open(std::move(events));
  {
    const std::lock_guard<std::mutex> guard(newsLock_);
    news_.StartNow(Line().block());
  }
  if (!WatchReplies(Line(), newsWatch_)) {  // this process could hear none of the port's news
    events_.Close();
    Opened = 0;
    return opos::kFailure;
  }
  return opos::kSuccess;
}

// ---------------------------------------------------------------- claim and close
PortDevice CCashDrawerDevice::PortPlace() const {
  return DrawerNumber == 1 ? PortDevice::Drawer1 : PortDevice::Drawer2;
}

// A drawer held by another object is waited for up to the time-out, then refused with
// 102.
std::int32_t CCashDrawerDevice::Claim(std::int32_t timeout) {
  if (Opened != 1) return opos::kClosed;
  if (timeout < opos::kForever) {
    TraceLog(trace::kClaimTimeoutInvalid);
    return opos::kIllegal;
  }
  if (!LineRateUsable(Baudrate)) return opos::kFailure;
  const void* me = PortIdentity(owner_);
  ClaimWait why = ClaimWait::Free;
  const std::unique_ptr<PortClaim> held = ClaimWhenFree(Line(), PortPlace(), me, timeout, why);
  if (!held) {
    if (why == ClaimWait::LockNotHad) return opos::kTimeout;
    TraceLog(trace::kClaimedElsewhere);
    return opos::kClaimed;
  }
  PortClaim& port = *held;
  const PortClient use{PortPlace(),
                       Port,
                       LineSettings,
                       HoldForPort(owner_),
                       [this](const std::uint8_t* bytes, std::uint32_t count) { DrawerReplyParser(bytes, count); },
                       [this] { replies_.Reset(); },
                       {}};  // the drawer has no worker of its own
  // The two drawers hang on two kick outputs: each is claimed on its own.
  if (port.PortHeld()) { return port.Register(use) ? opos::kSuccess : opos::kFailure; }
  if (HoldsClaim(Line(), PortPlace(), me)) return opos::kSuccess;
  if (const std::int32_t result = port.OpenAndServe(use); result != opos::kSuccess) {
    CloseSerialised(port);
    return result;
  }
  if (CheckOnlineNow(Line()) != opos::kSuccess) return opos::kNoHardware;  // the line says the printer is off
  EnableStatusBack(Line());
  if (const std::int32_t result = RequestIdentity(Line(), IdentityWait(timeout)); result != opos::kSuccess)
    return result;
  return port.Register(use) ? opos::kSuccess : opos::kFailure;
}

std::int32_t CCashDrawerDevice::Close() {
  if (Opened == 0) return opos::kClosed;
  PortClaim port(Line());
  if (!port.held()) return opos::kFailure;
  return CloseSerialised(port);
}

std::int32_t CCashDrawerDevice::CloseSerialised(PortClaim& port) {
  if (Opened == 0) return opos::kClosed;
  UnwatchReplies(newsWatch_);
  events_.Close();
  if (ClaimedHere()) port.Release(PortPlace(), PortIdentity(owner_));
  port.Leave(PortIdentity(owner_));
  Opened = 0;
  DeviceEnabled = 0;
  statistics_.Save();  // what this object counted is there for every process
  return opos::kSuccess;
}

// Ends the claim as Close does and leaves the device open.
std::int32_t CCashDrawerDevice::Release() {
  if (Opened == 0) return opos::kClosed;
  PortClaim port(Line());
  if (!port.held()) return opos::kFailure;
  if (!ClaimedHere()) return opos::kIllegal;  // nothing to release
  events_.Queue().Clear();
  port.Release(PortPlace(), PortIdentity(owner_));
  DeviceEnabled = 0;
  statistics_.Save();
  return opos::kSuccess;
}

// ---------------------------------------------------------------- properties
bool CCashDrawerDevice::DrawerOpened() const {
  // The connector has one sensor input: both drawers read it, each with its polarity.
  return DrawerOpened(port_ && Line().block().DrawerSensor[1].load() == 1);
}

bool CCashDrawerDevice::DrawerOpened(bool sensorHigh) const {
  return sensorHigh ? CDOpenStatus == 1 : CDOpenStatus == 0;
}

// Only the object that holds the drawer's claim may enable it, kick it and wait for it.
bool CCashDrawerDevice::ClaimedHere() const { return port_ && HoldsClaim(Line(), PortPlace(), PortIdentity(owner_)); }

std::int32_t CCashDrawerDevice::GetPropertyNumber(std::int32_t index) {
  switch (index) {
    case opos::kPropClaimed: return ClaimedHere() ? 1 : 0;  // this object's own claim
    case opos::kPropResultCode: return Status.ResultCode;
    case opos::kPropResultCodeExtended: return Status.ResultCodeExtended;
    case opos::kPropState: return Status.State(Opened == 1);
    case opos::kPropDeviceEnabled: return DeviceEnabled;
    case opos::kPropFreezeEvents: return FreezeEvents;
    case opos::kPropServiceObjectVersion: return ServiceObjectVersion;
    case opos::kPropPowerNotify: return PowerNotify;
    case opos::kPropPowerState: return PowerState;
    case opos::kPropCapPowerReporting: return CapPowerReporting;
    case opos::kPropDrawerOpened: return DrawerOpened() ? 1 : 0;
    case opos::kPropCapStatus: return CapStatus;
    case opos::kPropCapStatusMultiDrawerDetect: return 0;
    case opos::kPropCapStatisticsReporting: return 1;
    case opos::kPropCapUpdateStatistics: return 1;
    case opos::kPropCapCompareFirmwareVersion: return 0;
    case opos::kPropCapUpdateFirmware: return 0;
    default: TraceLog(trace::kNumberUnknown); return 0;
  }
}

// The drawer's writable properties (device/property_writes.h). Only the object that
// holds the drawer's claim may enable it; the control object keeps FreezeEvents here and
// reads it back.
struct DrawerWrites {
  using Number = PropertyWrite<CCashDrawerDevice, std::int32_t>;
  using N = WriteNeeds;
  using V = const std::int32_t&;

  static std::span<const Number> Numbers() {
    static constexpr Number kRows[] = {
        {opos::kPropDeviceEnabled, N::Claim, AnyValue<CCashDrawerDevice>,
         [](CCashDrawerDevice& d, V enable) {
           d.DeviceEnabled = enable != 0 ? 1 : 0;
           const bool reporting = d.CapPowerReporting == opos::kPowerReportingStandard && d.PowerNotify == 1;
           d.PowerState = reporting && d.DeviceEnabled == 1 ? opos::kPowerOnline : opos::kPowerUnknown;
           d.events_.Enabled();
           return opos::kSuccess;
         }},
        {opos::kPropFreezeEvents, N::Open, AnyValue<CCashDrawerDevice>,
         [](CCashDrawerDevice& d, V value) {
           d.FreezeEvents = value;
           d.events_.Queue().SetFrozen(value != 0);
           return opos::kSuccess;
         }},
        {opos::kPropPowerNotify, N::OpenDisabled, ValueWithin<CCashDrawerDevice, 0, 1>,
         [](CCashDrawerDevice& d, V value) {
           d.PowerNotify = value;
           return opos::kSuccess;
         }},
    };
    return kRows;
  }

  static WriteState StateOf(const CCashDrawerDevice& d) {
    return WriteState{d.Opened == 1, d.ClaimedHere(), d.DeviceEnabled == 1};
  }
};

std::int32_t CCashDrawerDevice::SetPropertyNumber(std::int32_t index, std::int32_t value) {
  const DrawerWrites::Number* row = FindWrite(DrawerWrites::Numbers(), index);
  if (!row) {
    TraceLog(trace::kSetUnknown);
    return opos::kIllegal;
  }
  return WriteProperty(*this, DrawerWrites::StateOf(*this), *row, value);
}

std::string CCashDrawerDevice::GetPropertyString(std::int32_t index) {
  switch (index) {
    case opos::kPropCheckHealthText: return CheckHealthText;
    case opos::kPropDeviceDescription: return DeviceDescription;
    case opos::kPropDeviceName: return DeviceName;
    case opos::kPropServiceObjectDescription: return ServiceObjectDescription;
    default: TraceLog(trace::kStringUnknown); return "[SO Error]";
  }
}

// The drawer has no string property that may be written.
std::int32_t CCashDrawerDevice::SetPropertyString(std::int32_t /*index*/, const std::string& /*text*/) {
  return opos::kIllegal;
}
std::int32_t CCashDrawerDevice::COFreezeEvents(bool freeze) {
  events_.Queue().SetContainerFrozen(freeze);
  return opos::kSuccess;
}

// The sensor comes back in the printer's status messages, which the reply parsers keep
// in the shared block. The wait ends with 111 when the line says the printer is off or
// the port is shut, or when the claim or the enabled state ends on another thread.
std::int32_t CCashDrawerDevice::WaitForDrawerClose(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  if (Opened != 1) return opos::kClosed;
  if (!ClaimedHere()) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  std::uint64_t askAt = platform::MonotonicMs() + kStatusAskMs;
  while (DrawerOpened()) {
    const bool portHeld = Line().block().Owner.load() != kOwnerNone;
    if (!portHeld || CheckOnline(Line()) != opos::kSuccess || !ClaimedHere() || DeviceEnabled != 1)
      return opos::kFailure;
    if (platform::MonotonicMs() >= askAt) {
      SendToPort(Line(), cmd::kStatusBackOn);  // the printer answers with its status block
      askAt = platform::MonotonicMs() + kStatusAskMs;
    }
    platform::SleepMs(kSensorPollMs);
  }
  return opos::kSuccess;
}

// ---------------------------------------------------------------- the drawer
std::int32_t CCashDrawerDevice::SendKick() {
  const std::uint8_t pin = DrawerNumber == 1 ? cmd::kKickPin2 : cmd::kKickPin5;
  return SendToPort(Line(), cmd::DrawerKick(pin, cmd::kKickPulse, cmd::kKickPulse));
}

std::int32_t CCashDrawerDevice::CheckHealth(std::int32_t level) {
  if (!ClaimedHere()) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  // The health check kicks whatever the line says; its result is the line's state.
  const HealthCheckSteps steps{[this] { SendKick(); }, kAskToOpen, [this] { SendKick(); }, kAskOpened};
  return RunHealthCheck(Line(), level, CheckHealthText, steps);
}

// ---------------------------------------------------------------- replies
void CCashDrawerDevice::DrawerReplyParser(const std::uint8_t* bytes, std::uint32_t count) {
  replies_.Parse(Line(), bytes, count);
  RepliesParsed();  // this drawer at once; the other objects on their news threads
}

// The drawer answers nothing on the line beyond what the shared parser sends.
void CCashDrawerDevice::StatusBlock(std::span<const std::uint8_t> /*block*/) {}
void CCashDrawerDevice::OnlineNotice() {}
void CCashDrawerDevice::Notice3723() {}

void CCashDrawerDevice::RepliesParsed() {
  const std::lock_guard<std::mutex> guard(newsLock_);
  news_.Read(
      Line().block(), [this](const NewsItem& item) { HearNews(item); }, [this] { events_.SensorRead(DrawerOpened()); });
}

// What the printer's news changes in a drawer: its sensor events and, from the
// printer's notices, its power state.
void CCashDrawerDevice::HearNews(const NewsItem& item) {
  const bool notifying = DeviceEnabled == 1 && PowerNotify == 1;
  switch (KindOf(item)) {
    case NewsKind::StatusBlock: events_.SensorRead(DrawerOpened(StatusDrawerSensor(StatusOf(item).view()))); break;
    case NewsKind::OnlineNotice:
      if (notifying) PowerState = opos::kPowerOnline;
      break;
    case NewsKind::Notice3723: PowerState = notifying ? opos::kPowerOffOffline : opos::kPowerUnknown; break;
    case NewsKind::Batch: break;
  }
}

}  // namespace kd
