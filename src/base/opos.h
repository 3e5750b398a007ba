// Published OPOS values used by the service objects.
#pragma once

#include <cstdint>

namespace kd::opos {

// Result codes.
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kClosed = 101;
// Means that someone else holds the device, while kNotClaimed below means that this caller has to
// claim it first. The two call for different answers: wait or give up, against calling Claim.
inline constexpr std::int32_t kClaimed = 102;
inline constexpr std::int32_t kNotClaimed = 103;
inline constexpr std::int32_t kNoService = 104;
inline constexpr std::int32_t kDisabled = 105;
inline constexpr std::int32_t kIllegal = 106;
inline constexpr std::int32_t kNoHardware = 107;
inline constexpr std::int32_t kOffline = 108;
// The step from 108 to 111 is the standard's own: 109 and 110 are its codes for a name that does
// not exist or already exists, and they have no constant here.
inline constexpr std::int32_t kFailure = 111;
inline constexpr std::int32_t kTimeout = 112;

// The time-out of a wait without end (Claim(-1)); below it no time-out is valid.
inline constexpr std::int32_t kForever = -1;

// TransactionPrint control values.
inline constexpr std::int32_t kTransactionStart = 11;
// Ends the transaction that kTransactionStart opened and lets the collected output print. Numbers
// are unique within their group alone: 11 and 12 are also the cover events and the error responses
// below.
inline constexpr std::int32_t kTransactionNormal = 12;

// Device states (the State property).
inline constexpr std::int32_t kStateClosed = 1;
// The states count from 1, so a zeroed State field is none of them and must be set to kStateClosed
// explicitly.
inline constexpr std::int32_t kStateIdle = 2;
inline constexpr std::int32_t kStateBusy = 3;
inline constexpr std::int32_t kStateError = 4;

// Power states and reporting.
inline constexpr std::int32_t kPowerUnknown = 2000;
inline constexpr std::int32_t kPowerOnline = 2001;
// One value for both causes: the device does not answer, and whether it is switched off or merely
// unreachable cannot be told. The standard's separate values, 2002 and 2003, belong to advanced
// reporting.
inline constexpr std::int32_t kPowerOffOffline = 2004;
inline constexpr std::int32_t kPowerReportingStandard = 1;

// Rotations (RotatePrint, RotateSpecial).
inline constexpr std::int32_t kRotateNormal = 1;
// In hex the turns are 0x101, 0x102 and 0x103. Compare the whole value, not its low byte, since
// 257 & 0xFF is 1, which is kRotateNormal. With the bar code flag added, 257 becomes 0x1101
// (4353), so the flag has to be masked off before the comparison.
inline constexpr std::int32_t kRotateRight90 = 257;
inline constexpr std::int32_t kRotateLeft90 = 258;
inline constexpr std::int32_t kRotate180 = 259;
// RotatePrint's flag (PTR_RP_BARCODE): the bar codes of the block turn with it.
inline constexpr std::int32_t kRotateBarCodeFlag = 0x1000;
// CutPaper's percentage: 100 is a full cut.
inline constexpr std::int32_t kCutPercentFull = 100;

// SetLogo locations.
inline constexpr std::int32_t kLogoTop = 1;
inline constexpr std::int32_t kLogoBottom = 2;

// Health check levels.
inline constexpr std::int32_t kHealthInternal = 1;
// Unlike the internal level, this one may operate the device, for example by printing a test
// receipt, so it can use paper.
inline constexpr std::int32_t kHealthExternal = 2;
inline constexpr std::int32_t kHealthInteractive = 3;

// Printer stations (PTR_S_).
inline constexpr std::int32_t kStationReceipt = 2;

// Alignments of PrintBarCode, PrintBitmap and SetBitmap (PTR_BC_ and PTR_BM_).
inline constexpr std::int32_t kAlignLeft = -1;
// Negative, because the same parameter also carries a distance from the left edge, which is zero
// or more. cmd::Justification turns -2 into 1 and -3 into 2; a distance such as 40 takes its
// default branch and gives 0, left.
inline constexpr std::int32_t kAlignCenter = -2;
inline constexpr std::int32_t kAlignRight = -3;

// Where PrintBarCode puts the text (PTR_BC_TEXT_).
inline constexpr std::int32_t kBarCodeTextNone = -11;
// Not an argument for the printer: GS H takes 0, 1 or 2 (kHriNone, kHriAbove, kHriBelow). Cast to
// a byte, -12 would be 244, so the value has to be translated.
inline constexpr std::int32_t kBarCodeTextAbove = -12;
inline constexpr std::int32_t kBarCodeTextBelow = -13;

// Bar code symbologies (PTR_BCS_).
inline constexpr std::int32_t kBarCodeUpcA = 101;
inline constexpr std::int32_t kBarCodeUpcE = 102;
// EAN-8 comes before EAN-13 here, but after it in the printer's GS k systems. Subtracting 36 works
// for UPC-A (101 to 65) and UPC-E (102 to 66), yet turns 103 into 67, which is EAN-13. Translate
// by name, not by offset.
inline constexpr std::int32_t kBarCodeEan8 = 103;
inline constexpr std::int32_t kBarCodeEan13 = 104;
inline constexpr std::int32_t kBarCodeItf = 106;
inline constexpr std::int32_t kBarCodeCodabar = 107;
inline constexpr std::int32_t kBarCodeCode39 = 108;
inline constexpr std::int32_t kBarCodeCode93 = 109;
inline constexpr std::int32_t kBarCodeCode128 = 110;
// GS1-128 is Code 128 with an FNC1 in first place; the printer commands name no separate system
// for it beside kSystemCode128.
inline constexpr std::int32_t kBarCodeGs1_128 = 120;
inline constexpr std::int32_t kBarCodeCode128Parsed = 123;
inline constexpr std::int32_t kBarCodeUpcAS = 111;  // with a 2- or 5-digit supplement
inline constexpr std::int32_t kBarCodeUpcES = 112;
// The distance from a symbology to its form with a supplement is not constant: UPC-A goes from 101
// to 111, but EAN-8 from 103 to 118.
inline constexpr std::int32_t kBarCodeEan8S = 118;
inline constexpr std::int32_t kBarCodeEan13S = 119;
inline constexpr std::int32_t kBarCodeDataBar = 131;  // GS1 DataBar omnidirectional
inline constexpr std::int32_t kBarCodeDataBarExpanded = 132;
// The stacked forms take another route to the printer than the two above. Those have GS k systems
// of their own (75 and 78), while these are 2D symbols of GS ( k, type kSymbolDataBar, with 'I' or
// 'L' as the first byte of the stored data.
inline constexpr std::int32_t kBarCodeDataBarStacked = 133;  // stacked omnidirectional
inline constexpr std::int32_t kBarCodeDataBarExpandedStacked = 134;
inline constexpr std::int32_t kBarCodePdf417 = 201;
inline constexpr std::int32_t kBarCodeMaxiCode = 202;
inline constexpr std::int32_t kBarCodeDataMatrix = 203;
inline constexpr std::int32_t kBarCodeQrCode = 204;
// 205, left out before this one, is the standard's Micro QR code.
inline constexpr std::int32_t kBarCodeAztec = 206;

// Cartridge states (PTR_CART_).
inline constexpr std::int32_t kCartridgeOk = 0x10000000;

// Error levels of the printer (PTR_EL_).
inline constexpr std::int32_t kErrorLevelNone = 1;
inline constexpr std::int32_t kErrorLevelRecoverable = 2;

// ErrorEvent: the extended result code, its printer values, locus and responses.
inline constexpr std::int32_t kExtended = 114;
// Has this meaning only beside the result code kExtended. Extended codes are counted from 201 anew
// for each device class, and 201 is also kBarCodePdf417.
inline constexpr std::int32_t kExtendedCoverOpen = 201;
inline constexpr std::int32_t kExtendedRecEmpty = 203;
inline constexpr std::int32_t kErrorLocusOutput = 1;
// The application's answer to an ErrorEvent: retry sends the failed output again, clear discards
// the output that is waiting.
inline constexpr std::int32_t kErrorResponseRetry = 11;
inline constexpr std::int32_t kErrorResponseClear = 12;

// StatusUpdateEvent codes of the printer (PTR_SUE_) and of the drawer (CASH_SUE_).
inline constexpr std::int32_t kStatusCoverOpen = 11;
inline constexpr std::int32_t kStatusCoverOk = 12;
inline constexpr std::int32_t kStatusRecEmpty = 24;
inline constexpr std::int32_t kStatusRecNearEmpty = 25;
// Reports that the receipt paper is neither empty nor near its end, so it withdraws both of the
// events above.
inline constexpr std::int32_t kStatusRecPaperOk = 26;
// Belongs to the FlagWhenIdle property: it is sent once when the device becomes idle, and the flag
// is then cleared. The number is also kPropDrawerOpened, which is a property index and not an
// event.
inline constexpr std::int32_t kStatusIdle = 1001;
// Zero is a real event here, so it cannot double as a mark for "no status". The drawer's codes are
// read by device class, apart from the printer's above.
inline constexpr std::int32_t kStatusDrawerClosed = 0;
inline constexpr std::int32_t kStatusDrawerOpen = 1;

// MapMode: the unit of every measure of the receipt (PTR_MM_).
inline constexpr std::int32_t kMapDots = 1;
inline constexpr std::int32_t kMapTwips = 2;    // 1/1440 inch
inline constexpr std::int32_t kMapEnglish = 3;  // 0.001 inch
// One inch is 1440 in twips, 1000 in the English unit and 2540 in this one. Dots have no fixed
// size: converting to or from them needs the printer's resolution.
inline constexpr std::int32_t kMapMetric = 4;   // 0.01 mm

// PrintBitmap's width that prints one dot per pixel (PTR_BM_ASIS).
inline constexpr std::int32_t kBitmapAsIs = -11;

// Property indexes of every device (PIDX_).
// BinaryConversion values: the bytes of a string as they are, as two nibbles each
// (0x30 + the nibble, high first), or as three decimal digits each.
inline constexpr std::int32_t kBinaryConversionNone = 0;
// Doubles the length: the byte 0x1B becomes 0x31 0x3B, the characters "1;". The low nibble can
// reach 0x3F, so this is not ordinary hexadecimal text.
inline constexpr std::int32_t kBinaryConversionNibble = 1;
// Triples the length, with leading zeros kept: the byte 0x1B (27) becomes "027". Without the fixed
// width the bytes could not be separated again.
inline constexpr std::int32_t kBinaryConversionDecimal = 2;

// PrintMemoryBitmap type.
inline constexpr std::int32_t kMemoryBitmapBmp = 1;

// Common property indexes.
inline constexpr std::int32_t kPropClaimed = 1;
inline constexpr std::int32_t kPropDataEventEnabled = 2;
inline constexpr std::int32_t kPropDeviceEnabled = 3;
inline constexpr std::int32_t kPropFreezeEvents = 4;
inline constexpr std::int32_t kPropOutputID = 5;
inline constexpr std::int32_t kPropResultCode = 6;
// Carries a reason when ResultCode is kExtended, such as kExtendedCoverOpen.
inline constexpr std::int32_t kPropResultCodeExtended = 7;
// The version is one number, major * 1000000 + minor * 1000 + build, so 1.13.1 reads as 1013001.
inline constexpr std::int32_t kPropServiceObjectVersion = 8;
inline constexpr std::int32_t kPropState = 9;
inline constexpr std::int32_t kPropBinaryConversion = 11;
inline constexpr std::int32_t kPropPowerNotify = 13;
inline constexpr std::int32_t kPropPowerState = 14;
// Capabilities start 500 above the ordinary properties of their group: 501 here, 1501 for the
// drawer, 8501 for the printer.
inline constexpr std::int32_t kPropCapPowerReporting = 501;
inline constexpr std::int32_t kPropCapStatisticsReporting = 502;
inline constexpr std::int32_t kPropCapUpdateStatistics = 503;
inline constexpr std::int32_t kPropCapCompareFirmwareVersion = 504;
inline constexpr std::int32_t kPropCapUpdateFirmware = 505;
// String properties lie above 1000000 and are read through a different call from the numeric ones.
// A printer string adds the class offset as well: 1000000 + 8000 + 1 is kPropCharacterSetList.
inline constexpr std::int32_t kPropCheckHealthText = 1000001;
inline constexpr std::int32_t kPropDeviceDescription = 1000002;
inline constexpr std::int32_t kPropDeviceName = 1000003;
inline constexpr std::int32_t kPropServiceObjectDescription = 1000004;

// Character sets (CharacterSet, CapCharacterSet): a code page number, or one of these.
inline constexpr std::int32_t kCharacterSetUnicode = 997;  // each character mapped by the service object
// Test for 997 and 998 before taking the value as a code page: 437 names a page, these two do not.
inline constexpr std::int32_t kCharacterSetAscii = 998;

// Property indexes of the cash drawer (PIDXCash_).
inline constexpr std::int32_t kPropDrawerOpened = 1001;
inline constexpr std::int32_t kPropCapStatus = 1501;
inline constexpr std::int32_t kPropCapStatusMultiDrawerDetect = 1502;

// Property indexes of the printer (PIDXPtr_).
inline constexpr std::int32_t kPropAsyncMode = 8001;
inline constexpr std::int32_t kPropCharacterSet = 8002;
inline constexpr std::int32_t kPropCoverOpen = 8003;
inline constexpr std::int32_t kPropErrorStation = 8004;
inline constexpr std::int32_t kPropFlagWhenIdle = 8005;
inline constexpr std::int32_t kPropJrnEmpty = 8006;
inline constexpr std::int32_t kPropJrnLetterQuality = 8007;
inline constexpr std::int32_t kPropJrnLineChars = 8008;
inline constexpr std::int32_t kPropJrnLineWidth = 8011;
inline constexpr std::int32_t kPropJrnNearEnd = 8012;
// Changing it changes the unit in which the line height, spacing and width properties below are
// read and written, so values kept from before the change have to be converted.
inline constexpr std::int32_t kPropMapMode = 8013;
inline constexpr std::int32_t kPropRecEmpty = 8014;
inline constexpr std::int32_t kPropRecLetterQuality = 8015;
inline constexpr std::int32_t kPropRecLineChars = 8016;
inline constexpr std::int32_t kPropRecLineHeight = 8017;
inline constexpr std::int32_t kPropRecLineSpacing = 8018;
inline constexpr std::int32_t kPropRecLinesToPaperCut = 8019;
inline constexpr std::int32_t kPropRecLineWidth = 8020;
inline constexpr std::int32_t kPropRecNearEnd = 8021;
inline constexpr std::int32_t kPropRecSidewaysMaxChars = 8022;
inline constexpr std::int32_t kPropRecSidewaysMaxLines = 8023;
inline constexpr std::int32_t kPropSlpEmpty = 8024;
inline constexpr std::int32_t kPropSlpLetterQuality = 8025;
inline constexpr std::int32_t kPropSlpLineChars = 8026;
inline constexpr std::int32_t kPropSlpLinesNearEndToEnd = 8028;
inline constexpr std::int32_t kPropSlpLineWidth = 8030;
inline constexpr std::int32_t kPropSlpMaxLines = 8031;
inline constexpr std::int32_t kPropSlpNearEnd = 8032;
inline constexpr std::int32_t kPropSlpSidewaysMaxChars = 8033;
inline constexpr std::int32_t kPropSlpSidewaysMaxLines = 8034;
// Describes an error together with ErrorStation (8004) and ErrorString, which is a string and so
// has its index at 1008005.
inline constexpr std::int32_t kPropErrorLevel = 8035;
inline constexpr std::int32_t kPropRotateSpecial = 8036;
inline constexpr std::int32_t kPropCartridgeNotify = 8037;
inline constexpr std::int32_t kPropJrnCartridgeState = 8038;
inline constexpr std::int32_t kPropRecCartridgeState = 8040;
inline constexpr std::int32_t kPropSlpPrintSide = 8042;
inline constexpr std::int32_t kPropSlpCartridgeState = 8043;
inline constexpr std::int32_t kPropMapCharacterSet = 8045;

// Capability indexes of the printer.
inline constexpr std::int32_t kPropCapConcurrentJrnRec = 8501;
inline constexpr std::int32_t kPropCapConcurrentJrnSlp = 8502;
inline constexpr std::int32_t kPropCapConcurrentRecSlp = 8503;
inline constexpr std::int32_t kPropCapCoverSensor = 8504;
inline constexpr std::int32_t kPropCapJrn2Color = 8505;
inline constexpr std::int32_t kPropCapJrnBold = 8506;
inline constexpr std::int32_t kPropCapJrnDhigh = 8507;
inline constexpr std::int32_t kPropCapJrnDwide = 8508;
inline constexpr std::int32_t kPropCapJrnDwideDhigh = 8509;
inline constexpr std::int32_t kPropCapJrnEmptySensor = 8510;
inline constexpr std::int32_t kPropCapJrnItalic = 8511;
inline constexpr std::int32_t kPropCapJrnNearEndSensor = 8512;
inline constexpr std::int32_t kPropCapJrnPresent = 8513;
inline constexpr std::int32_t kPropCapJrnUnderline = 8514;
inline constexpr std::int32_t kPropCapRec2Color = 8515;
inline constexpr std::int32_t kPropCapRecBarCode = 8516;
inline constexpr std::int32_t kPropCapRecBitmap = 8517;
inline constexpr std::int32_t kPropCapRecBold = 8518;
inline constexpr std::int32_t kPropCapRecDhigh = 8519;
inline constexpr std::int32_t kPropCapRecDwide = 8520;
inline constexpr std::int32_t kPropCapRecDwideDhigh = 8521;
inline constexpr std::int32_t kPropCapRecEmptySensor = 8522;
inline constexpr std::int32_t kPropCapRecItalic = 8523;
inline constexpr std::int32_t kPropCapRecLeft90 = 8524;
inline constexpr std::int32_t kPropCapRecNearEndSensor = 8525;
inline constexpr std::int32_t kPropCapRecPapercut = 8526;
inline constexpr std::int32_t kPropCapRecPresent = 8527;
inline constexpr std::int32_t kPropCapRecRight90 = 8528;
inline constexpr std::int32_t kPropCapRecRotate180 = 8529;
inline constexpr std::int32_t kPropCapRecStamp = 8530;
inline constexpr std::int32_t kPropCapRecUnderline = 8531;
inline constexpr std::int32_t kPropCapSlp2Color = 8532;
inline constexpr std::int32_t kPropCapSlpBarCode = 8533;
inline constexpr std::int32_t kPropCapSlpBitmap = 8534;
inline constexpr std::int32_t kPropCapSlpBold = 8535;
inline constexpr std::int32_t kPropCapSlpDhigh = 8536;
inline constexpr std::int32_t kPropCapSlpDwide = 8537;
inline constexpr std::int32_t kPropCapSlpDwideDhigh = 8538;
inline constexpr std::int32_t kPropCapSlpEmptySensor = 8539;
inline constexpr std::int32_t kPropCapSlpFullslip = 8540;
inline constexpr std::int32_t kPropCapSlpItalic = 8541;
inline constexpr std::int32_t kPropCapSlpLeft90 = 8542;
inline constexpr std::int32_t kPropCapSlpNearEndSensor = 8543;
inline constexpr std::int32_t kPropCapSlpPresent = 8544;
inline constexpr std::int32_t kPropCapSlpRight90 = 8545;
inline constexpr std::int32_t kPropCapSlpRotate180 = 8546;
inline constexpr std::int32_t kPropCapSlpUnderline = 8547;
inline constexpr std::int32_t kPropCapCharacterSet = 8548;
inline constexpr std::int32_t kPropCapTransaction = 8549;
inline constexpr std::int32_t kPropCapJrnCartridgeSensor = 8550;
inline constexpr std::int32_t kPropCapJrnColor = 8551;
inline constexpr std::int32_t kPropCapRecCartridgeSensor = 8552;
inline constexpr std::int32_t kPropCapRecColor = 8553;
inline constexpr std::int32_t kPropCapRecMarkFeed = 8554;
inline constexpr std::int32_t kPropCapSlpBothSidesPrint = 8555;
inline constexpr std::int32_t kPropCapSlpCartridgeSensor = 8556;
inline constexpr std::int32_t kPropCapSlpColor = 8557;
inline constexpr std::int32_t kPropCapMapCharacterSet = 8558;

// String property indexes of the printer.
inline constexpr std::int32_t kPropCharacterSetList = 1008001;
inline constexpr std::int32_t kPropJrnLineCharsList = 1008002;
inline constexpr std::int32_t kPropRecLineCharsList = 1008003;
inline constexpr std::int32_t kPropSlpLineCharsList = 1008004;
inline constexpr std::int32_t kPropErrorString = 1008005;
inline constexpr std::int32_t kPropFontTypefaceList = 1008006;
// The list holds words such as "0", "R90", "L90" and "180", not the kRotate numbers.
inline constexpr std::int32_t kPropRecBarCodeRotationList = 1008007;
// Page mode (UnifiedPOS 1.9): numbers, the two strings, the capability.
inline constexpr std::int32_t kPropPageModeDescriptor = 8046;
inline constexpr std::int32_t kPropPageModeHorizontalPosition = 8047;
inline constexpr std::int32_t kPropPageModePrintDirection = 8048;
inline constexpr std::int32_t kPropPageModeStation = 8049;
inline constexpr std::int32_t kPropPageModeVerticalPosition = 8050;
// A string of two numbers, "x,y", and the print area below one of four, "x,y,width,height"; hence
// their indexes among the strings, apart from the other page mode properties.
inline constexpr std::int32_t kPropPageModeArea = 1008011;
inline constexpr std::int32_t kPropPageModePrintArea = 1008012;
inline constexpr std::int32_t kPropCapRecPageMode = 8560;
// PageModePrint's control (PTR_PM_) and PageModeDescriptor's bits (PTR_PMD_).
inline constexpr std::int32_t kPageModeEnter = 1;
// Prints the page and stays in page mode with its contents, as ESC FF does (kPrintPageKept).
// kPageModeNormal prints and leaves the mode, kPageModeCancel leaves it without printing.
inline constexpr std::int32_t kPageModePrintSave = 2;
inline constexpr std::int32_t kPageModeNormal = 3;
inline constexpr std::int32_t kPageModeCancel = 4;
inline constexpr std::int32_t kPageModeBitmap = 1;
// A bit, like kPageModeBitmap: a descriptor of 3 says that a page takes both bitmaps and bar
// codes.
inline constexpr std::int32_t kPageModeBarcode = 2;
// PageModePrintDirection (PTR_PD_): 1 left to right, 2 bottom to top, 3 right to left,
// 4 top to bottom.
inline constexpr std::int32_t kPageDirectionLeftToRight = 1;
// The printer's ESC T counts the same directions from 0 instead of 1: 1 here is its 0, and 4 here
// is its 3, which kDirectionTopToBottom writes as the digit '3'.
inline constexpr std::int32_t kPageDirectionTopToBottom = 4;
// Ruled lines (UnifiedPOS 1.13): the capabilities, DrawRuledLine's directions (PTR_RL_,
// also CapRecRuledLine's bits) and styles (PTR_LS_), and the one colour (PTR_COLOR_PRIMARY).
inline constexpr std::int32_t kPropCapRecRuledLine = 8562;
inline constexpr std::int32_t kPropCapSlpRuledLine = 8563;
inline constexpr std::int32_t kRuledLineHorizontal = 1;
// The directions are bits as well as values: a CapRecRuledLine of 3 means both.
inline constexpr std::int32_t kRuledLineVertical = 2;
inline constexpr std::int32_t kLineStyleSingle = 1;
inline constexpr std::int32_t kLineStyleDouble = 2;
// The styles are plain numbers, not bits: 3 is the broken line, not single and double together.
inline constexpr std::int32_t kLineStyleBroken = 3;
inline constexpr std::int32_t kLineStyleChain = 4;
inline constexpr std::int32_t kColorPrimary = 1;
// These three indexes come numerically before the page mode strings (1008011 and 1008012), though
// they stand after them here.
inline constexpr std::int32_t kPropSlpBarCodeRotationList = 1008008;
inline constexpr std::int32_t kPropRecBitmapRotationList = 1008009;
inline constexpr std::int32_t kPropSlpBitmapRotationList = 1008010;

}  // namespace kd::opos
