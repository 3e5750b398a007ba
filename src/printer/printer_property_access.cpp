// GetPropertyNumber, SetPropertyNumber, GetPropertyString and SetPropertyString of the
// printer, and the capability values.
#include <algorithm>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

constexpr std::int32_t kPropFreezeEvents = 4;
constexpr std::int32_t kPropFlagWhenIdle = 8005;

using Field = RelaxedInt CPrinterProperties::*;
using P = CPrinterProperties;

struct Capability {
  std::int32_t index;
  Field field;
  std::int32_t value;
};

constexpr Capability kCapabilities[] = {
    {8501, &P::CapConcurrentJrnRec, 0}, {8502, &P::CapConcurrentJrnSlp, 0}, {8503, &P::CapConcurrentRecSlp, 0},
    {8504, &P::CapCoverSensor, 1},      {8505, &P::CapJrn2Color, 0},        {8506, &P::CapJrnBold, 0},
    {8507, &P::CapJrnDhigh, 0},         {8508, &P::CapJrnDwide, 0},         {8509, &P::CapJrnDwideDhigh, 0},
    {8510, &P::CapJrnEmptySensor, 0},   {8511, &P::CapJrnItalic, 0},        {8512, &P::CapJrnNearEndSensor, 0},
    {8513, &P::CapJrnPresent, 0},       {8514, &P::CapJrnUnderline, 0},     {8515, &P::CapRec2Color, 0},
    {8516, &P::CapRecBarCode, 1},       {8517, &P::CapRecBitmap, 1},        {8518, &P::CapRecBold, 1},
    {8519, &P::CapRecDhigh, 1},         {8520, &P::CapRecDwide, 1},         {8521, &P::CapRecDwideDhigh, 1},
    {8522, &P::CapRecEmptySensor, 1},   {8523, &P::CapRecItalic, 0},        {8524, &P::CapRecLeft90, 1},
    {8525, &P::CapRecNearEndSensor, 1}, {8526, &P::CapRecPapercut, 1},      {8527, &P::CapRecPresent, 1},
    {8528, &P::CapRecRight90, 1},       {8529, &P::CapRecRotate180, 1},     {8530, &P::CapRecStamp, 0},
    {8531, &P::CapRecUnderline, 1},     {8532, &P::CapSlp2Color, 0},        {8533, &P::CapSlpBarCode, 0},
    {8534, &P::CapSlpBitmap, 0},        {8535, &P::CapSlpBold, 0},          {8536, &P::CapSlpDhigh, 0},
    {8537, &P::CapSlpDwide, 0},         {8538, &P::CapSlpDwideDhigh, 0},    {8539, &P::CapSlpEmptySensor, 0},
    {8540, &P::CapSlpFullslip, 0},      {8541, &P::CapSlpItalic, 0},        {8542, &P::CapSlpLeft90, 0},
    {8543, &P::CapSlpNearEndSensor, 0}, {8544, &P::CapSlpPresent, 0},       {8545, &P::CapSlpRight90, 0},
    {8546, &P::CapSlpRotate180, 0},     {8547, &P::CapSlpUnderline, 0},     {8548, &P::CapCharacterSet, 998},
    {8549, &P::CapTransaction, 1},      {501, &P::CapPowerReporting, opos::kPowerReportingStandard},
    {8550, &P::CapJrnCartridgeSensor, 0}, {8551, &P::CapJrnColor, 0},       {8552, &P::CapRecCartridgeSensor, 0},
    {8553, &P::CapRecColor, 1},         {8554, &P::CapRecMarkFeed, 0},      {8555, &P::CapSlpBothSidesPrint, 0},
    {8556, &P::CapSlpCartridgeSensor, 0}, {8557, &P::CapSlpColor, 0},       {8558, &P::CapMapCharacterSet, 0},
};

// When a numeric property may be read and what a write does.
enum class Read { Always, WhileEnabled };
enum class Write {
  NotSupported,
  Always,              // stores the value in any state
  WhileOpen,           // stores the value while open
  ZeroWhileOpen,       // stores 0 while open, whatever the value
  WhileEnabled,        // stores the value while enabled
  ZeroWhileEnabled,    // stores 0 while enabled, whatever the value
  PowerNotify,         // while open and not enabled: 0 or 1, anything else 0
  DeviceEnabled,       // EnableDevice and the power-state rule, in any state
};

struct NumericProperty {
  std::int32_t index;
  Field field;
  Read read;
  Write write;
};

constexpr NumericProperty kNumeric[] = {
    {1, &P::Claimed, Read::Always, Write::NotSupported},
    {3, &P::DeviceEnabled, Read::Always, Write::DeviceEnabled},
    {4, &P::FreezeEvents, Read::Always, Write::WhileOpen},
    {5, &P::OutputID, Read::Always, Write::NotSupported},
    {8, &P::ServiceObjectVersion, Read::Always, Write::NotSupported},
    {13, &P::PowerNotify, Read::Always, Write::PowerNotify},
    {14, &P::PowerState, Read::Always, Write::NotSupported},
    {8001, &P::AsyncMode, Read::Always, Write::WhileOpen},
    {8002, &P::CharacterSet, Read::Always, Write::NotSupported},
    {8003, &P::CoverOpen, Read::Always, Write::NotSupported},
    {8004, &P::ErrorStation, Read::Always, Write::NotSupported},
    {8005, &P::FlagWhenIdle, Read::Always, Write::WhileOpen},
    {8006, &P::JrnEmpty, Read::Always, Write::NotSupported},
    {8007, &P::JrnLetterQuality, Read::Always, Write::ZeroWhileEnabled},
    {8011, &P::JrnLineWidth, Read::Always, Write::NotSupported},
    {8012, &P::JrnNearEnd, Read::Always, Write::NotSupported},
    {8014, &P::RecEmpty, Read::Always, Write::NotSupported},
    {8015, &P::RecLetterQuality, Read::Always, Write::WhileEnabled},
    {8016, &P::RecLineChars, Read::WhileEnabled, Write::WhileEnabled},
    {8019, &P::RecLinesToPaperCut, Read::WhileEnabled, Write::NotSupported},
    {8020, &P::RecLineWidth, Read::Always, Write::NotSupported},
    {8021, &P::RecNearEnd, Read::Always, Write::NotSupported},
    {8022, &P::RecSidewaysMaxChars, Read::Always, Write::NotSupported},
    {8023, &P::RecSidewaysMaxLines, Read::Always, Write::NotSupported},
    {8024, &P::SlpEmpty, Read::Always, Write::NotSupported},
    {8025, &P::SlpLetterQuality, Read::Always, Write::ZeroWhileEnabled},
    {8028, &P::SlpLinesNearEndToEnd, Read::Always, Write::NotSupported},
    {8030, &P::SlpLineWidth, Read::Always, Write::NotSupported},
    {8031, &P::SlpMaxLines, Read::Always, Write::NotSupported},
    {8032, &P::SlpNearEnd, Read::Always, Write::NotSupported},
    {8033, &P::SlpSidewaysMaxChars, Read::Always, Write::NotSupported},
    {8034, &P::SlpSidewaysMaxLines, Read::Always, Write::NotSupported},
    {8035, &P::ErrorLevel, Read::Always, Write::NotSupported},
    {8036, &P::RotateSpecial, Read::Always, Write::Always},
    {8037, &P::CartridgeNotify, Read::Always, Write::NotSupported},
    {8038, &P::JrnCartridgeState, Read::Always, Write::NotSupported},
    {8040, &P::RecCartridgeState, Read::Always, Write::NotSupported},
    {8042, &P::SlpPrintSide, Read::Always, Write::NotSupported},
    {8043, &P::SlpCartridgeState, Read::Always, Write::NotSupported},
    {8045, &P::MapCharacterSet, Read::Always, Write::ZeroWhileOpen},
};

struct StringProperty {
  std::int32_t index;
  std::string CPrinterProperties::*field;
};

constexpr StringProperty kStrings[] = {
    {1000001, &P::CheckHealthText},        {1000002, &P::DeviceDescription},
    {1000003, &P::DeviceName},             {1000004, &P::ServiceObjectDescription},
    {1008001, &P::CharacterSetList},       {1008002, &P::JrnLineCharsList},
    {1008003, &P::RecLineCharsList},       {1008004, &P::SlpLineCharsList},
    {1008005, &P::ErrorString},            {1008006, &P::FontTypefaceList},
    {1008007, &P::RecBarCodeRotationList}, {1008008, &P::SlpBarCodeRotationList},
    {1008009, &P::RecBitmapRotationList},  {1008010, &P::SlpBitmapRotationList},
};

template <class Table>
auto Lookup(const Table& table, std::int32_t index) -> decltype(&table[0]) {
  const auto it = std::find_if(std::begin(table), std::end(table), [index](const auto& row) { return row.index == index; });
  return it == std::end(table) ? nullptr : &*it;
}

}  // namespace

void CPOSPrinter::SetCapabilities() {
  for (const Capability& capability : kCapabilities) this->*capability.field = capability.value;
}

void CPOSPrinter::EnableDevice(std::int32_t enable) {
  constexpr std::int32_t kLineWidthDots = 512;
  constexpr std::int32_t kSidewaysMaxLines = 17;
  constexpr std::int32_t kSidewaysMaxChars = 69;
  if (DeviceEnabled == 0 && enable != 0) {
    DeviceEnabled = 1;
    RecLineWidth = kLineWidthDots;
    RecSidewaysMaxLines = kSidewaysMaxLines;
    RecSidewaysMaxChars = kSidewaysMaxChars;
  } else if (DeviceEnabled == 1 && enable == 0) {
    DeviceEnabled = 0;
  }
}

std::int32_t CPOSPrinter::GetPropertyNumber(std::int32_t index) {
  TraceBanner(trace::kGetPropertyNumber);
  switch (index) {  // kept by the dispatch of the calls, not by a field
    case opos::kPropResultCode: return Status.ResultCode;
    case opos::kPropResultCodeExtended: return Status.ResultCodeExtended;
    case opos::kPropState:
      if (const auto output = events_.OutputState()) return *output;
      return Status.State(Opened == 1);
    default: break;
  }
  if (const Capability* capability = Lookup(kCapabilities, index)) return this->*capability->field;
  const NumericProperty* property = Lookup(kNumeric, index);
  if (!property) {
    TraceLog(trace::kNumberUnknown);
    return 0;
  }
  if (property->read == Read::WhileEnabled && DeviceEnabled != 1) return 0;
  return this->*property->field;
}

namespace {

// What a write refused for its state answers: closed, not enabled, or enabled.
std::int32_t StateRefusal(bool open, bool enabled) {
  if (!open) return opos::kClosed;
  return enabled ? opos::kIllegal : opos::kDisabled;
}

// A write that stores 0 whatever it is given has done what was asked only for 0.
std::int32_t StoredZero(std::int32_t value) { return value == 0 ? opos::kSuccess : opos::kIllegal; }

}  // namespace

std::int32_t CPOSPrinter::SetPropertyNumber(std::int32_t index, std::int32_t value) {
  const std::int32_t result = StorePropertyNumber(index, value);
  NoteEventProperty(index);
  return result;
}

void CPOSPrinter::NoteEventProperty(std::int32_t index) {
  switch (index) {
    case opos::kPropDeviceEnabled: events_.EnableChanged(); break;
    case kPropFreezeEvents: events_.SetFrozen(FreezeEvents != 0); break;
    case kPropFlagWhenIdle: events_.FlagWhenIdleChanged(); break;
    default: break;
  }
}

std::int32_t CPOSPrinter::StorePropertyNumber(std::int32_t index, std::int32_t value) {
  TraceBanner(trace::kSetPropertyNumber);
  const NumericProperty* property = Lookup(kNumeric, index);
  if (!property || property->write == Write::NotSupported) {
    TraceLog(trace::kSetUnknown);
    return opos::kIllegal;
  }
  RelaxedInt& field = this->*property->field;
  const bool open = Opened == 1;
  const bool enabled = DeviceEnabled == 1;
  switch (property->write) {
    case Write::Always: field = value; return opos::kSuccess;
    case Write::WhileOpen:
      if (!open) return opos::kClosed;
      field = value;
      return opos::kSuccess;
    case Write::ZeroWhileOpen:
      if (!open) return opos::kClosed;
      field = 0;
      return StoredZero(value);
    case Write::WhileEnabled:
      if (!enabled) return StateRefusal(open, enabled);
      field = value;
      return opos::kSuccess;
    case Write::ZeroWhileEnabled:
      if (!enabled) return StateRefusal(open, enabled);
      field = 0;
      return StoredZero(value);
    case Write::PowerNotify:
      if (!open || enabled) return StateRefusal(open, enabled);
      field = (value == 0 || value == 1) ? value : 0;
      return (value == 0 || value == 1) ? opos::kSuccess : opos::kIllegal;
    case Write::DeviceEnabled:
      EnableDevice(value);
      if (CapPowerReporting == opos::kPowerReportingStandard && PowerNotify == 1) {
        PowerState = DeviceEnabled == 1 ? opos::kPowerOnline : opos::kPowerUnknown;
      } else {
        PowerState = opos::kPowerUnknown;
      }
      return opos::kSuccess;
    case Write::NotSupported: break;
  }
  return opos::kIllegal;
}

std::string CPOSPrinter::GetPropertyString(std::int32_t index) {
  if (const StringProperty* property = Lookup(kStrings, index)) return this->*property->field;
  TraceLog(trace::kStringUnknown);
  return "[SO Error]";
}

// The printer has no string property that may be written.
std::int32_t CPOSPrinter::SetPropertyString(std::int32_t /*index*/, const std::string& /*text*/) {
  TraceBanner(trace::kSetPropertyString);
  return opos::kIllegal;
}

}  // namespace kd
