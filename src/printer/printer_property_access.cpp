// GetPropertyNumber, SetPropertyNumber, GetPropertyString and SetPropertyString of the
// printer, and the capability values.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/property_writes.h"
#include "printer/character_set.h"
#include "printer/map_mode.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using Field = RelaxedInt CPrinterProperties::*;
using P = CPrinterProperties;

// One capability: the property index it is read by, the field that holds it and the value
// SetCapabilities stores there. The fields live in the PrinterConfiguration base; their member
// pointers convert to the derived class, so one Field type serves this table and kNumeric.
struct Capability {
  std::int32_t index;
  Field field;
  std::int32_t value;
};

// Serves two uses: SetCapabilities writes the values from it and GetPropertyNumber finds the field
// through it. The journal and slip rows are 0, in line with CapJrnPresent and CapSlpPresent.
// CapCharacterSet and CapPowerReporting hold opos codes rather than a plain 0 or 1. A capability
// without a row here keeps its initial 0 and reads as an unknown index.
constexpr Capability kCapabilities[] = {
    {opos::kPropCapConcurrentJrnRec, &P::CapConcurrentJrnRec, 0},
    {opos::kPropCapConcurrentJrnSlp, &P::CapConcurrentJrnSlp, 0},
    {opos::kPropCapConcurrentRecSlp, &P::CapConcurrentRecSlp, 0},
    {opos::kPropCapCoverSensor, &P::CapCoverSensor, 1},
    {opos::kPropCapJrn2Color, &P::CapJrn2Color, 0},
    {opos::kPropCapJrnBold, &P::CapJrnBold, 0},
    {opos::kPropCapJrnDhigh, &P::CapJrnDhigh, 0},
    {opos::kPropCapJrnDwide, &P::CapJrnDwide, 0},
    {opos::kPropCapJrnDwideDhigh, &P::CapJrnDwideDhigh, 0},
    {opos::kPropCapJrnEmptySensor, &P::CapJrnEmptySensor, 0},
    {opos::kPropCapJrnItalic, &P::CapJrnItalic, 0},
    {opos::kPropCapJrnNearEndSensor, &P::CapJrnNearEndSensor, 0},
    {opos::kPropCapJrnPresent, &P::CapJrnPresent, 0},
    {opos::kPropCapJrnUnderline, &P::CapJrnUnderline, 0},
    {opos::kPropCapRec2Color, &P::CapRec2Color, 0},
    {opos::kPropCapRecBarCode, &P::CapRecBarCode, 1},
    {opos::kPropCapRecBitmap, &P::CapRecBitmap, 1},
    {opos::kPropCapRecBold, &P::CapRecBold, 1},
    {opos::kPropCapRecDhigh, &P::CapRecDhigh, 1},
    {opos::kPropCapRecDwide, &P::CapRecDwide, 1},
    {opos::kPropCapRecDwideDhigh, &P::CapRecDwideDhigh, 1},
    {opos::kPropCapRecEmptySensor, &P::CapRecEmptySensor, 1},
    {opos::kPropCapRecItalic, &P::CapRecItalic, 0},
    {opos::kPropCapRecLeft90, &P::CapRecLeft90, 1},
    {opos::kPropCapRecNearEndSensor, &P::CapRecNearEndSensor, 1},
    {opos::kPropCapRecPapercut, &P::CapRecPapercut, 1},
    {opos::kPropCapRecPresent, &P::CapRecPresent, 1},
    {opos::kPropCapRecRight90, &P::CapRecRight90, 1},
    {opos::kPropCapRecRotate180, &P::CapRecRotate180, 1},
    {opos::kPropCapRecStamp, &P::CapRecStamp, 0},
    {opos::kPropCapRecUnderline, &P::CapRecUnderline, 1},
    {opos::kPropCapSlp2Color, &P::CapSlp2Color, 0},
    {opos::kPropCapSlpBarCode, &P::CapSlpBarCode, 0},
    {opos::kPropCapSlpBitmap, &P::CapSlpBitmap, 0},
    {opos::kPropCapSlpBold, &P::CapSlpBold, 0},
    {opos::kPropCapSlpDhigh, &P::CapSlpDhigh, 0},
    {opos::kPropCapSlpDwide, &P::CapSlpDwide, 0},
    {opos::kPropCapSlpDwideDhigh, &P::CapSlpDwideDhigh, 0},
    {opos::kPropCapSlpEmptySensor, &P::CapSlpEmptySensor, 0},
    {opos::kPropCapSlpFullslip, &P::CapSlpFullslip, 0},
    {opos::kPropCapSlpItalic, &P::CapSlpItalic, 0},
    {opos::kPropCapSlpLeft90, &P::CapSlpLeft90, 0},
    {opos::kPropCapSlpNearEndSensor, &P::CapSlpNearEndSensor, 0},
    {opos::kPropCapSlpPresent, &P::CapSlpPresent, 0},
    {opos::kPropCapSlpRight90, &P::CapSlpRight90, 0},
    {opos::kPropCapSlpRotate180, &P::CapSlpRotate180, 0},
    {opos::kPropCapSlpUnderline, &P::CapSlpUnderline, 0},
    {opos::kPropCapCharacterSet, &P::CapCharacterSet, opos::kCharacterSetUnicode},
    {opos::kPropCapTransaction, &P::CapTransaction, 1},
    {opos::kPropCapPowerReporting, &P::CapPowerReporting, opos::kPowerReportingStandard},
    {opos::kPropCapJrnCartridgeSensor, &P::CapJrnCartridgeSensor, 0},
    {opos::kPropCapJrnColor, &P::CapJrnColor, 0},
    {opos::kPropCapRecCartridgeSensor, &P::CapRecCartridgeSensor, 0},
    {opos::kPropCapRecColor, &P::CapRecColor, 1},
    {opos::kPropCapRecMarkFeed, &P::CapRecMarkFeed, 0},
    {opos::kPropCapSlpBothSidesPrint, &P::CapSlpBothSidesPrint, 0},
    {opos::kPropCapSlpCartridgeSensor, &P::CapSlpCartridgeSensor, 0},
    {opos::kPropCapSlpColor, &P::CapSlpColor, 0},
    {opos::kPropCapMapCharacterSet, &P::CapMapCharacterSet, 1},
    {opos::kPropCapStatisticsReporting, &P::CapStatisticsReporting, 1},
    {opos::kPropCapUpdateStatistics, &P::CapUpdateStatistics, 1},
    {opos::kPropCapCompareFirmwareVersion, &P::CapCompareFirmwareVersion, 0},
    {opos::kPropCapUpdateFirmware, &P::CapUpdateFirmware, 0},
};

// When a numeric property may be read; whether and how it may be written is the
// write table's (PrinterWrites).
enum class Read { Always, WhileEnabled };

struct NumericProperty {
  std::int32_t index;
  Field field;
  Read read;
};

constexpr NumericProperty kNumeric[] = {
    {opos::kPropClaimed, &P::Claimed, Read::Always},
    {opos::kPropDeviceEnabled, &P::DeviceEnabled, Read::Always},
    {opos::kPropFreezeEvents, &P::FreezeEvents, Read::Always},
    {opos::kPropOutputID, &P::OutputID, Read::Always},
    {opos::kPropServiceObjectVersion, &P::ServiceObjectVersion, Read::Always},
    {opos::kPropBinaryConversion, &P::BinaryConversion, Read::Always},
    {opos::kPropPowerNotify, &P::PowerNotify, Read::Always},
    {opos::kPropPowerState, &P::PowerState, Read::Always},
    {opos::kPropAsyncMode, &P::AsyncMode, Read::Always},
    {opos::kPropCharacterSet, &P::CharacterSet, Read::Always},
    {opos::kPropCoverOpen, &P::CoverOpen, Read::Always},
    {opos::kPropErrorStation, &P::ErrorStation, Read::Always},
    {opos::kPropFlagWhenIdle, &P::FlagWhenIdle, Read::Always},
    {opos::kPropJrnEmpty, &P::JrnEmpty, Read::Always},
    {opos::kPropJrnLetterQuality, &P::JrnLetterQuality, Read::Always},
    {opos::kPropJrnLineWidth, &P::JrnLineWidth, Read::Always},
    {opos::kPropJrnNearEnd, &P::JrnNearEnd, Read::Always},
    {opos::kPropMapMode, &P::MapMode, Read::Always},
    {opos::kPropRecEmpty, &P::RecEmpty, Read::Always},
    {opos::kPropRecLetterQuality, &P::RecLetterQuality, Read::Always},
    {opos::kPropRecLineChars, &P::RecLineChars, Read::WhileEnabled},
    {opos::kPropRecLineSpacing, &P::RecLineSpacing, Read::Always},
    {opos::kPropRecLinesToPaperCut, &P::RecLinesToPaperCut, Read::WhileEnabled},
    {opos::kPropRecLineWidth, &P::RecLineWidth, Read::Always},
    {opos::kPropRecNearEnd, &P::RecNearEnd, Read::Always},
    {opos::kPropRecSidewaysMaxChars, &P::RecSidewaysMaxChars, Read::Always},
    {opos::kPropRecSidewaysMaxLines, &P::RecSidewaysMaxLines, Read::Always},
    {opos::kPropSlpEmpty, &P::SlpEmpty, Read::Always},
    {opos::kPropSlpLetterQuality, &P::SlpLetterQuality, Read::Always},
    {opos::kPropSlpLinesNearEndToEnd, &P::SlpLinesNearEndToEnd, Read::Always},
    {opos::kPropSlpLineWidth, &P::SlpLineWidth, Read::Always},
    {opos::kPropSlpMaxLines, &P::SlpMaxLines, Read::Always},
    {opos::kPropSlpNearEnd, &P::SlpNearEnd, Read::Always},
    {opos::kPropSlpSidewaysMaxChars, &P::SlpSidewaysMaxChars, Read::Always},
    {opos::kPropSlpSidewaysMaxLines, &P::SlpSidewaysMaxLines, Read::Always},
    {opos::kPropErrorLevel, &P::ErrorLevel, Read::Always},
    {opos::kPropRotateSpecial, &P::RotateSpecial, Read::Always},
    {opos::kPropCartridgeNotify, &P::CartridgeNotify, Read::Always},
    {opos::kPropJrnCartridgeState, &P::JrnCartridgeState, Read::Always},
    {opos::kPropRecCartridgeState, &P::RecCartridgeState, Read::Always},
    {opos::kPropSlpPrintSide, &P::SlpPrintSide, Read::Always},
    {opos::kPropSlpCartridgeState, &P::SlpCartridgeState, Read::Always},
    {opos::kPropMapCharacterSet, &P::MapCharacterSet, Read::Always},
};

// The properties whose fields hold dots and that are read and written in MapMode units.
constexpr std::int32_t kMeasuredInDots[] = {opos::kPropRecLineSpacing, opos::kPropRecLineWidth};

// Only reads ask this. A write of RecLineSpacing converts through its own rule,
// Write::LineSpacing, and RecLineWidth cannot be written, so a new writable length needs both an
// entry in the list and a converting rule.
bool MeasuredInDots(std::int32_t index) {
  return std::find(std::begin(kMeasuredInDots), std::end(kMeasuredInDots), index) != std::end(kMeasuredInDots);
}

// The command carries the spacing in one byte, so 255 is the largest that fits. The limit applies
// to the converted dots, not to the number the application passes.
constexpr std::int64_t kMaxLineSpacingDots = 255;  // ESC 3 n

// A string property has no access rules: it is readable in any state and never writable through
// the property calls.
struct StringProperty {
  std::int32_t index;
  std::string CPrinterProperties::*field;
};

// Strings are searched apart from the numbers, so an index listed only here is unknown to
// GetPropertyNumber, and the reverse.
constexpr StringProperty kStrings[] = {
    {opos::kPropCheckHealthText, &P::CheckHealthText},
    {opos::kPropDeviceDescription, &P::DeviceDescription},
    {opos::kPropDeviceName, &P::DeviceName},
    {opos::kPropServiceObjectDescription, &P::ServiceObjectDescription},
    {opos::kPropCharacterSetList, &P::CharacterSetList},
    {opos::kPropJrnLineCharsList, &P::JrnLineCharsList},
    {opos::kPropRecLineCharsList, &P::RecLineCharsList},
    {opos::kPropSlpLineCharsList, &P::SlpLineCharsList},
    {opos::kPropErrorString, &P::ErrorString},
    {opos::kPropFontTypefaceList, &P::FontTypefaceList},
    {opos::kPropRecBarCodeRotationList, &P::RecBarCodeRotationList},
    {opos::kPropSlpBarCodeRotationList, &P::SlpBarCodeRotationList},
    {opos::kPropRecBitmapRotationList, &P::RecBitmapRotationList},
    {opos::kPropSlpBitmapRotationList, &P::SlpBitmapRotationList},
};

template <class Table>
auto Lookup(const Table& table, std::int32_t index) -> decltype(&table[0]) {
  const auto it =
      std::find_if(std::begin(table), std::end(table), [index](const auto& row) { return row.index == index; });
  return it == std::end(table) ? nullptr : &*it;
}

}  // namespace

// Until this has run the capabilities are 0. CapPowerReporting then differs from
// kPowerReportingStandard, so enabling the device leaves PowerState unknown and RepliesParsed asks
// for no power events.
void CPOSPrinter::SetCapabilities() {
  for (const Capability& capability : kCapabilities) this->*capability.field = capability.value;
}

// Acts only on a real change, so the CountPowered calls come in pairs: enabling twice counts once,
// and disabling a disabled device counts nothing. Any value but 0 enables, yet the field is set to
// 1, because the rest of the code tests for exactly 1; a write of 5 therefore reads back as 1.
void CPOSPrinter::EnableDevice(std::int32_t enable) {
  constexpr std::int32_t kSidewaysMaxLines = 17;
  if (DeviceEnabled == 0 && enable != 0) {
    DeviceEnabled = 1;
    CountPowered(true);
    SetLineGeometry();
    // Not reset by a disable, so the value remains readable afterwards.
    RecSidewaysMaxLines = kSidewaysMaxLines;
  } else if (DeviceEnabled == 1 && enable == 0) {
    CountPowered(false);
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
    case opos::kPropRecLineHeight:  // the height of the font RecLineChars chose
      return FromDots(SmallFont() ? kFontBHeightDots : kFontAHeightDots, MapMode);
    default: break;
  }
  if (const std::optional<std::int32_t> page = PageModeNumber(index)) return *page;
  if (const Capability* capability = Lookup(kCapabilities, index)) return this->*capability->field;
  const NumericProperty* property = Lookup(kNumeric, index);
  if (!property) {
    TraceLog(trace::kNumberUnknown);
    return 0;
  }
  if (property->read == Read::WhileEnabled && DeviceEnabled != 1) return 0;
  if (MeasuredInDots(index)) return FromDots(this->*property->field, MapMode);
  return this->*property->field;
}

// The printer's writable properties (device/property_writes.h), with the checks and
// stores that reach the parts of the object each write changes.
struct PrinterWrites {
  using Number = PropertyWrite<CPOSPrinter, std::int32_t>;
  using Text = PropertyWrite<CPOSPrinter, std::string, CPOSPrinter::PageArea>;

  static std::span<const Number> Numbers();
  static std::span<const Text> Texts();

  // This object's own claim (the Claimed field) and enabled state.
  static WriteState StateOf(const CPOSPrinter& p) {
    return WriteState{p.Opened == 1, p.Claimed == 1, p.DeviceEnabled == 1};
  }

  static constexpr auto AnyValue = kd::AnyValue<CPOSPrinter>;
  template <std::int32_t Low, std::int32_t High>
  static constexpr auto Within = ValueWithin<CPOSPrinter, Low, High>;
  template <RelaxedInt CPrinterProperties::*Field>
  static std::int32_t Stored(CPOSPrinter& p, const std::int32_t& value) {
    p.*Field = value;
    return opos::kSuccess;
  }
  // A write that is taken and leaves the value as it is (the one value there is).
  static std::int32_t Kept(CPOSPrinter&, const std::int32_t&) { return opos::kSuccess; }
};

std::span<const PrinterWrites::Number> PrinterWrites::Numbers() {
  using N = WriteNeeds;
  using C = const CPOSPrinter&;
  using V = const std::int32_t&;
  static constexpr Number kRows[] = {
      {opos::kPropDeviceEnabled, N::Claim, AnyValue,
       [](CPOSPrinter& p, V enable) {
         p.EnableDevice(enable);
         const bool reporting = p.CapPowerReporting == opos::kPowerReportingStandard && p.PowerNotify == 1;
         p.PowerState = reporting && p.DeviceEnabled == 1 ? opos::kPowerOnline : opos::kPowerUnknown;
         p.events_.EnableChanged();
         return opos::kSuccess;
       }},
      {opos::kPropFreezeEvents, N::Open, AnyValue,
       [](CPOSPrinter& p, V value) {
         p.FreezeEvents = value;
         p.events_.SetFrozen(value != 0);
         return opos::kSuccess;
       }},
      {opos::kPropBinaryConversion, N::Open, Within<opos::kBinaryConversionNone, opos::kBinaryConversionDecimal>,
       Stored<&P::BinaryConversion>},
      {opos::kPropPowerNotify, N::OpenDisabled, Within<0, 1>, Stored<&P::PowerNotify>},
      {opos::kPropAsyncMode, N::Open, AnyValue, Stored<&P::AsyncMode>},
      {opos::kPropCharacterSet, N::Open,
       [](C p, V value) -> std::optional<std::int32_t> {
         if (!p.ServesCharacterSet(value)) return std::nullopt;
         return value;
       },
       [](CPOSPrinter& p, V value) {
         p.TakeCharacterSet(value);
         return opos::kSuccess;
       }},
      {opos::kPropFlagWhenIdle, N::Open, AnyValue,
       [](CPOSPrinter& p, V value) {
         p.FlagWhenIdle = value;
         p.events_.FlagWhenIdleChanged();
         return opos::kSuccess;
       }},
      {opos::kPropJrnLetterQuality, N::Enabled, Within<0, 0>, Stored<&P::JrnLetterQuality>},
      {opos::kPropMapMode, N::Open,
       [](C, V value) -> std::optional<std::int32_t> {
         if (!ValidMapMode(value)) return std::nullopt;
         return value;
       },
       Stored<&P::MapMode>},
      {opos::kPropRecLetterQuality, N::Enabled, AnyValue, Stored<&P::RecLetterQuality>},
      {opos::kPropRecLineChars, N::Enabled,
       [](C, V value) -> std::optional<std::int32_t> {
         if (!IsLineCharsValue(value)) return std::nullopt;
         return value;
       },
       [](CPOSPrinter& p, V value) {
         p.TakeRecLineChars(value);
         return opos::kSuccess;
       }},
      // The font of RecLineChars has one height: it is the closest the printer has to any
      // height asked for, and it stays.
      {opos::kPropRecLineHeight, N::Open, Within<1, std::numeric_limits<std::int32_t>::max()>, Kept},
      // In MapMode units, held in dots: what ESC 3 n can send.
      {opos::kPropRecLineSpacing, N::Open,
       [](C p, V units) -> std::optional<std::int32_t> {
         const std::int64_t dots = ToDots(units, p.MapMode);
         if (dots < 0 || dots > kMaxLineSpacingDots) return std::nullopt;
         return static_cast<std::int32_t>(dots);
       },
       Stored<&P::RecLineSpacing>},
      {opos::kPropSlpLetterQuality, N::Enabled, Within<0, 0>, Stored<&P::SlpLetterQuality>},
      {opos::kPropRotateSpecial, N::Nothing, AnyValue, Stored<&P::RotateSpecial>},
      {opos::kPropMapCharacterSet, N::Open, Within<0, 1>, Stored<&P::MapCharacterSet>},
      // Page mode: the station is the receipt, the direction one of four, a position
      // within the print area (in its direction); a change inside a page is sent with the
      // next print call (the area and direction at once).
      {opos::kPropPageModeHorizontalPosition, N::Open, [](C p, V units) { return p.PagePositionDots(true, units); },
       [](CPOSPrinter& p, V dots) { return p.TakePagePosition(true, dots); }},
      {opos::kPropPageModePrintDirection, N::Open,
       Within<opos::kPageDirectionLeftToRight, opos::kPageDirectionTopToBottom>,
       [](CPOSPrinter& p, V direction) { return p.TakePageDirection(direction); }},
      {opos::kPropPageModeStation, N::Open, Within<opos::kStationReceipt, opos::kStationReceipt>, Kept},
      {opos::kPropPageModeVerticalPosition, N::Open, [](C p, V units) { return p.PagePositionDots(false, units); },
       [](CPOSPrinter& p, V dots) { return p.TakePagePosition(false, dots); }},
  };
  return kRows;
}

// PageModePrintArea is the one string property that may be written.
std::span<const PrinterWrites::Text> PrinterWrites::Texts() {
  static constexpr Text kRows[] = {
      {opos::kPropPageModePrintArea, WriteNeeds::Open,
       [](const CPOSPrinter& p, const std::string& text) { return p.PrintAreaOf(text); },
       [](CPOSPrinter& p, const CPOSPrinter::PageArea& area) { return p.TakePrintArea(area); }},
  };
  return kRows;
}

std::int32_t CPOSPrinter::SetPropertyNumber(std::int32_t index, std::int32_t value) {
  TraceBanner(trace::kSetPropertyNumber);
  const PrinterWrites::Number* row = FindWrite(PrinterWrites::Numbers(), index);
  if (!row) {
    TraceLog(trace::kSetUnknown);
    return opos::kIllegal;
  }
  return WriteProperty(*this, PrinterWrites::StateOf(*this), *row, value);
}

std::string CPOSPrinter::GetPropertyString(std::int32_t index) {
  if (const StringProperty* property = Lookup(kStrings, index)) return this->*property->field;
  if (std::optional<std::string> page = PageModeString(index)) return *page;
  TraceLog(trace::kStringUnknown);
  return "[SO Error]";
}

std::int32_t CPOSPrinter::SetPropertyString(std::int32_t index, const std::string& text) {
  TraceBanner(trace::kSetPropertyString);
  const PrinterWrites::Text* row = FindWrite(PrinterWrites::Texts(), index);
  if (!row) return opos::kIllegal;
  return WriteProperty(*this, PrinterWrites::StateOf(*this), *row, text);
}

}  // namespace kd
