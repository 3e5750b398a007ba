#include "printer/pos_printer.h"

#include <climits>
#include <cstdlib>
#include <optional>

#include "automation/class_factory.h"
#include "base/line_rate.h"
#include "base/printer_commands.h"
#include "base/registry_key.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/port_owner.h"
#include "port/open_port.h"
#include "port/port_claim.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/character_set.h"

namespace kd {

namespace {

// Defaults of the optional configuration values.
// Unicode unless the configuration names a table: every character then finds the table it is in.
constexpr std::int32_t kDefaultCharacterSet = opos::kCharacterSetUnicode;
constexpr std::int32_t kDefaultRecLineChars = 42;
constexpr std::int32_t kDefaultRecLinesToPaperCut = 5;

// Decimal value as the C runtime's atoi reads it: leading white space, a sign, then the
// leading digits; no number gives 0. Out-of-range values stop at the 32-bit limits.
std::int32_t DecimalValue(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

CPOSPrinter::CPOSPrinter() {
  EnableAutomation();
  LockModule();
}

CPOSPrinter::~CPOSPrinter() {
  UnwatchReplies(newsWatch_);
  UnlockModule();
}

std::int32_t CPOSPrinter::ClaimTest() const {
  if (Claimed == 0) return opos::kNotClaimed;
  return DeviceEnabled != 0 ? opos::kIllegal : opos::kDisabled;
}

std::int32_t CPOSPrinter::OfflineCheck() const {
  if (Claimed != 1 || DeviceEnabled != 1) return opos::kSuccess;
  return CheckOnline(Line()) == opos::kSuccess ? opos::kSuccess : opos::kOffline;
}

// ---------------------------------------------------------------- OpenService
std::int32_t CPOSPrinter::OpenService(const std::string& /*deviceClass*/, const std::string& deviceName,
                                      std::shared_ptr<EventTarget> events) {
  TraceBanner(trace::kOpen);
  if (Opened == 1) return opos::kIllegal;
  SetCapabilities();
  const std::string keyPath = std::string(kPrinterRegistryBase) + "\\" + deviceName;
  DeviceName = deviceName;
  const std::int32_t result = ReadConfiguration(keyPath);
  if (result == opos::kSuccess) {
    port_ = &SharedPort::Named(PortName);
    Opened = 1;
    events_.Opened(std::move(events));
    {
      const std::lock_guard<std::mutex> guard(newsLock_);
      news_.StartNow(Line().block());
    }
    if (!WatchReplies(Line(), newsWatch_)) {  // this process could hear none of the port's news
      events_.Closed();
      Opened = 0;
      return opos::kFailure;
    }
  }
  return result;
}

std::int32_t CPOSPrinter::ReadConfiguration(const std::string& keyPath) {
  CRegistryKey key;
  if (key.Open(platform::RegRoot::LocalMachine, keyPath, platform::kKeyRead) != 0) return opos::kNoService;

  if (!key.ReadRequired("Port", trace::kNoPort, PortName)) return opos::kNoService;
  if (!key.ReadRequired("Baudrate", trace::kNoBaudrate, BaudText)) return opos::kNoService;
  LineSettings = BaudText + kLineFormatSuffix;
  if (!key.ReadRequired("Parity", trace::kNoParity, ParityText)) return opos::kNoService;
  if (!key.ReadRequired("Protocol", trace::kNoProtocol, ProtocolText)) return opos::kNoService;

  const auto numberOr = [&key](const char* value, std::int32_t fallback) {
    const auto text = key.ReadString(value);
    return text ? DecimalValue(text.get()) : fallback;
  };
  const auto optionalText = [&key](const char* value) {
    const auto text = key.ReadString(value);
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
  };
  const auto characterSets = optionalText("CharacterSetList");
  CharacterSetList = ServedCharacterSetList(characterSets ? &*characterSets : nullptr);
  CharacterSet = ServedCharacterSet(numberOr("DefaultCharacterSet", kDefaultCharacterSet), CharacterSetList);
  MapCharacterSet = 1;
  TextFace = optionalText("TextFont").value_or("");
  const std::int32_t lineChars = numberOr("RecLineChars", kDefaultRecLineChars);
  RecLineChars = IsLineCharsValue(lineChars) ? lineChars : kDefaultRecLineChars;
  const auto lineCharsList = optionalText("RecLineCharsList");
  RecLineCharsList = ServedLineCharsList(lineCharsList ? &*lineCharsList : nullptr);
  RecLinesToPaperCut = numberOr("RecLinesToPaperCut", kDefaultRecLinesToPaperCut);
  MapMode = opos::kMapDots;
  RecLineSpacing = kDefaultLineSpacingDots;
  return opos::kSuccess;
}

// ---------------------------------------------------------------- life cycle
// The printer is for one object at a time, of whatever process: a claim held by another
// object is waited for up to the time-out, then refused with 102.
std::int32_t CPOSPrinter::Claim(std::int32_t timeout) {
  if (Opened != 1) return opos::kClosed;
  if (timeout < opos::kForever) {
    TraceLog(trace::kClaimTimeoutInvalid);
    return opos::kIllegal;
  }
  if (Claimed == 1) return opos::kSuccess;
  if (!LineRateUsable(BaudText)) return opos::kFailure;
  ClaimWait why = ClaimWait::Free;
  const std::unique_ptr<PortClaim> port = ClaimWhenFree(Line(), PortDevice::Printer, PortIdentity(*this), timeout, why);
  if (!port) {
    if (why == ClaimWait::LockNotHad) return opos::kTimeout;
    TraceLog(trace::kClaimedElsewhere);
    return opos::kClaimed;
  }
  const PortClient use = PortUse();
  const std::int32_t served = port->PortHeld() ? port->TakeOverIdlePort(use) : port->OpenAndServe(use);
  if (served != opos::kSuccess) return served;
  if (CheckOnlineNow(Line()) != opos::kSuccess) return opos::kNoHardware;  // the line says the printer is off
  const std::uint32_t since = PrinterEpoch();
  if (const std::int32_t result = SendClaimSequence(IdentityWait(timeout)); result != opos::kSuccess) return result;
  if (!port->Register(use)) return opos::kFailure;
  Claimed = 1;
  ClaimSettingsSent(true, since);  // a claim always sends its sequence: the printer is its own now
  events_.Claimed();
  return opos::kSuccess;
}

PortClient CPOSPrinter::PortUse() {
  return PortClient{PortDevice::Printer,
                    PortName,
                    LineSettings,
                    HoldForPort(*this),
                    [this](const std::uint8_t* bytes, std::uint32_t count) { PrinterReplyParser(bytes, count); },
                    [this] { replies_.Reset(); },
                    [this] { events_.StopWork(); }};
}

// Brings the printer into a known state: the code table of CharacterSet, automatic status
// messages, identity, line spacing, print mode in the font of RecLineChars, no upside-down
// and no 90-degree rotation.
std::int32_t CPOSPrinter::SendClaimSequence(std::int32_t identityWait) {
  if (const std::int32_t result = SendCodeTable(); result != opos::kSuccess) return result;
  EnableStatusBack(Line());
  if (const std::int32_t result = RequestIdentity(Line(), identityWait); result != opos::kSuccess) return result;
  if (const std::int32_t result = SetLineSpacing(Line(), cmd::kReceiptLineSpacing); result != opos::kSuccess)
    return result;
  StyleFlags = 0;
  if (const std::int32_t result = SetPrintMode(Line(), FontMode()); result != opos::kSuccess) return result;
  SendToPort(Line(), cmd::kUpsideDownOff);
  SendToPort(Line(), cmd::kRotation90Off);
  return opos::kSuccess;
}

bool CPOSPrinter::ReleaseClaim() {
  PortClaim port(Line());
  if (!port.held()) return false;
  if (Claimed == 1) {
    port.Release(PortDevice::Printer, PortIdentity(*this));
    Claimed = 0;
  }
  if (DeviceEnabled == 1) CountPowered(false);
  DeviceEnabled = 0;
  transaction_.reset();  // an open transaction is dropped
  statistics_.Save();    // what this claim counted is there for every process
  return true;
}

std::int32_t CPOSPrinter::Close() {
  TraceBanner(trace::kClose);
  if (Opened == 0) return opos::kClosed;
  // Under the claim lock from here on (it is the thread's own again below): when it
  // cannot be had, the object stays as it is and the call can be made again.
  const PortClaim port(Line());
  if (!port.held()) return opos::kFailure;
  events_.Closed();
  UnwatchReplies(newsWatch_);
  ReleaseClaim();
  PortClaim(Line()).Leave(PortIdentity(*this));  // a port still served for this object is handed on or shut
  Opened = 0;
  return opos::kSuccess;
}

// Ends the claim (the port shut as a close would shut it) and leaves the object open,
// so that the standard shutdown, Release and then Close, and a new Claim both work.
std::int32_t CPOSPrinter::Release() {
  TraceBanner(trace::kRelease);
  if (Opened == 0) return opos::kClosed;
  const PortClaim port(Line());
  if (!port.held()) return opos::kFailure;
  if (Claimed != 1) return opos::kIllegal;  // nothing to release
  events_.Released();
  ReleaseClaim();
  return opos::kSuccess;
}

// ---------------------------------------------------------------- minor methods
std::int32_t CPOSPrinter::COFreezeEvents(bool freeze) {
  TraceBanner(trace::kCOFreezeEvents);
  events_.SetContainerFrozen(freeze);
  return opos::kSuccess;
}

std::int32_t CPOSPrinter::ClearOutput() {
  if (Opened != 1) return opos::kClosed;
  events_.ClearOutput();
  return opos::kSuccess;
}

std::int32_t CPOSPrinter::DirectIO(std::int32_t /*command*/, std::int32_t& /*data*/, std::string& /*text*/) {
  TraceBanner(trace::kDirectIO);
  // What the application's command did to the printer is not known: the next print
  // sends every setting it needs.
  if (Claimed == 1) ForgetHeldModes();
  return opos::kSuccess;
}

std::int32_t CPOSPrinter::BeginInsertion(std::int32_t /*timeout*/) { return ClaimTest(); }
std::int32_t CPOSPrinter::ChangePrintSide(std::int32_t /*side*/) { return BeginInsertion(0); }

std::int32_t CPOSPrinter::BeginRemoval(std::int32_t /*timeout*/) {
  TraceBanner(trace::kBeginRemoval);
  TraceLog(trace::kNotSupported);
  return ClaimTest();
}

std::int32_t CPOSPrinter::EndInsertion() {
  TraceBanner(trace::kEndInsertion);
  TraceLog(trace::kNotSupported);
  return ClaimTest();
}

std::int32_t CPOSPrinter::EndRemoval() {
  TraceBanner(trace::kEndRemoval);
  TraceLog(trace::kNotSupported);
  return ClaimTest();
}

std::int32_t CPOSPrinter::PrintTwoNormal(std::int32_t /*stations*/, const std::string& /*data1*/,
                                         const std::string& /*data2*/) {
  TraceBanner(trace::kPrintTwoNormal);
  return ClaimTest();
}

// Loads and prints the picture at once, keeping nothing.
std::int32_t CPOSPrinter::PrintBitmapNow(std::int32_t station, const std::string& fileName, std::int32_t width,
                                         std::int32_t alignment) {
  TraceBanner(trace::kPrintBitmap);
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  PlacedPicture placed;
  if (const std::int32_t prepared = PreparePicture(fileName, width, alignment, placed); prepared != opos::kSuccess) {
    return prepared;
  }
  // The horizontal position the page is sent now holds for every band of the picture.
  const auto horizontal = static_cast<std::uint16_t>(InPage() && pageLayout_.moved ? pageLayout_.horizontal : 0);
  const std::int32_t placedInPage = SendPagePosition();
  const std::int32_t sent = SendPicture(placed, horizontal);
  return placedInPage != opos::kSuccess ? placedInPage : sent;
}

// The receipt is printed at once in any case: PrintImmediate prints as PrintNormal does.
std::int32_t CPOSPrinter::PrintImmediate(std::int32_t station, const std::string& data) {
  TraceBanner(trace::kPrintImmediate);
  return PrintNormal(station, data);
}

std::int32_t CPOSPrinter::SetLogo(std::int32_t location, const std::string& data) {
  TraceBanner(trace::kSetLogo);
  if (Opened != 1) return opos::kClosed;
  switch (location) {
    case opos::kLogoTop: topLogo_ = data; return opos::kSuccess;
    case opos::kLogoBottom: bottomLogo_ = data; return opos::kSuccess;
    default: return opos::kIllegal;
  }
}

// Data whose escape sequences the printer cannot all do would lose some of them.
std::int32_t CPOSPrinter::ValidateData(std::int32_t station, const std::string& data) {
  if (station != opos::kStationReceipt) return opos::kIllegal;
  return EscapesSupported(data) ? opos::kSuccess : opos::kIllegal;
}
// The receipt has no mark sensor.
std::int32_t CPOSPrinter::MarkFeed(std::int32_t /*type*/) { return ClaimTest(); }

std::int32_t CPOSPrinter::Unsupported() const {
  const std::int32_t state = EnabledTest();
  return state != opos::kSuccess ? state : opos::kIllegal;
}

// The firmware cannot be read or written over the line (CapCompareFirmwareVersion and
// CapUpdateFirmware 0).
std::int32_t CPOSPrinter::CompareFirmwareVersion(const std::string& /*fileName*/, std::int32_t& /*result*/) {
  return Unsupported();
}
std::int32_t CPOSPrinter::UpdateFirmware(const std::string& /*fileName*/) { return Unsupported(); }

}  // namespace kd
