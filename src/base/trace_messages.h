// The constant lines of the trace file. Each carries its own line end.
#pragma once

namespace kd::trace {

// Holds the wording of the trace file as shared constants, so that a line reads the same wherever
// it is logged. Some entries are finished text; others are printf formats for TraceLog, whose
// conversions fix the number, order and types of the arguments at the call. TraceLog carries the
// format attribute, which lets the compiler check a call against the constant it names, so a
// changed conversion has to be matched at its callers.
inline constexpr const char kSeparator[] = "==============================\r\n";

// Method banners: the method name left-justified in 25 characters, then "To Do".
inline constexpr const char kCOFreezeEvents[] = "COFreezeEvents           To Do\r\n";
inline constexpr const char kGetPropertyNumber[] = "GetPropertyNumber        To Do\r\n";
inline constexpr const char kSetPropertyNumber[] = "SetPropertyNumber        To Do\r\n";
inline constexpr const char kSetPropertyString[] = "SetPropertyString   To Do\r\n";
inline constexpr const char kClose[] = "Close                    To Do\r\n";
inline constexpr const char kDirectIO[] = "DirectIO                 To Do\r\n";
inline constexpr const char kRelease[] = "Release                  To Do\r\n";
inline constexpr const char kCutPaper[] = "CutPaper                 To Do\r\n";
inline constexpr const char kPrintBitmap[] = "PrintBitmap              To Do\r\n";
inline constexpr const char kPrintImmediate[] = "PrintImmediate           To Do\r\n";
inline constexpr const char kPrintTwoNormal[] = "PrintTwoNormal           To Do\r\n";
inline constexpr const char kSetLogo[] = "SetLogo                  To Do\r\n";
// The name alone, with neither padding nor "To Do"; the EndInsertion, EndRemoval and Open lines
// have the same short form.
inline constexpr const char kBeginRemoval[] = "BeginRemoval\r\n";
inline constexpr const char kEndInsertion[] = "EndInsertion\r\n";
inline constexpr const char kEndRemoval[] = "EndRemoval\r\n";
inline constexpr const char kNotSupported[] = "Not support by KD-R310\r\n";
inline constexpr const char kOpen[] = "Open\r\n";

// Diagnostics.
inline constexpr const char kNumberUnknown[] = "CO Require Unknown\r\n";
// Differs from the number line only in its small "r", so only a search that heeds case tells the
// two apart.
inline constexpr const char kStringUnknown[] = "CO require Unknown\r\n";
inline constexpr const char kSetUnknown[] = "CO Set Property Unknown\r\n";
inline constexpr const char kUnknownCommand[] = "Unknown command\r\n";
inline constexpr const char kNoPort[] = "No port number\r\n";
inline constexpr const char kNoBaudrate[] = "No Baudrate\r\n";
inline constexpr const char kNoParity[] = "No Parity\r\n";
inline constexpr const char kNoProtocol[] = "No Protocol\r\n";
inline constexpr const char kOpenPortError[] = "OpenPort() Error\r\n";
inline constexpr const char kPollThreadNotStopped[] = "Poll thread did not stop\r\n";
// A format: the first control code that mapped print text left out.
inline constexpr const char kControlCodeDropped[] = "Control code %02X left out of print text\r\n";
inline constexpr const char kSharedBlockMismatch[] = "Shared port block of another layout\r\n";
inline constexpr const char kPrintDataOpensCommand[] = "Print data leaves a printer command open\r\n";
inline constexpr const char kClaimedElsewhere[] = "Claim: the device is claimed by another object\r\n";
// The wording leaves -1 itself out of the refusal: in OPOS that value means to wait without limit.
inline constexpr const char kClaimTimeoutInvalid[] = "Claim: time-out below -1\r\n";

// Calls refused by the automation layer (printf formats: the method, then the details).
inline constexpr const char kResultType[] = "%s: the answer is not a %s\r\n";
// Takes the method's text, then three unsigned numbers: given, least, most. With "Claim", 0, 1 and
// 1 it reads "Claim: 0 arguments given, 1 to 1 taken".
inline constexpr const char kArgumentCount[] = "%s: %u arguments given, %u to %u taken\r\n";
// The unsigned position stands between two texts; exchanging it with either would make printf read
// a number as a pointer.
inline constexpr const char kArgumentType[] = "%s: argument %u is not a %s\r\n";
inline constexpr const char kArgumentPointer[] = "%s: argument %u is a null or endless reference\r\n";
inline constexpr const char kNoDispatch[] = "%s: argument %u has no IDispatch\r\n";

// Formats (TraceLog's printf form) of lines that name a value.
inline constexpr const char kIncompleteReplyDropped[] = "Incomplete reply dropped (%u bytes)\r\n";
// The quotes make an empty setting visible: it shows as Baudrate "" instead of a gap.
inline constexpr const char kBadBaudrate[] = "Baudrate \"%s\" is no rate the port takes\r\n";
inline constexpr const char kClaimLockTimedOut[] = "Claim lock of %s not had within %u ms\r\n";
inline constexpr const char kFillerOwedDamaged[] =
    "Filler owed of %u bytes is beyond any command: the line's scan starts afresh\r\n";
// Takes two texts and then an unsigned number: whose block it is, the item found damaged, and the
// value it held.
inline constexpr const char kSharedBlockDamaged[] =
    "Shared block of %s damaged (%s is %u): it starts afresh, the printer's state unknown\r\n";
inline constexpr const char kServerEnded[] = "Send on %s cut: the process %u that served the port has ended\r\n";
inline constexpr const char kClaimLostWithBlock[] =
    "Claim on %s of device %u lost with the shared block: another object holds it now\r\n";
inline constexpr const char kSharedBlockNotHad[] = "Shared block of %s not had: this process alone uses the port\r\n";
// The statistics' Load logs this only after the file has been renamed, and the text is the new
// path, ending in ".damaged". When the rename fails, Load gives up without this line.
inline constexpr const char kStatisticsDamaged[] = "Statistics file damaged, kept as %s\r\n";
// The refusals of OpenService share their opening words, so one search finds them all. This one
// and the stalled start also take an unsigned number after the text; the other two take the text
// alone.
inline constexpr const char kNewsListenersFull[] =
    "OpenService on %s refused: all %u news listener slots are held by live processes\r\n";
inline constexpr const char kNewsThreadNotStarted[] =
    "OpenService on %s refused: its news thread could not be started\r\n";
inline constexpr const char kNewsStartFailed[] =
    "OpenService on %s refused: the start of its news listener by another object failed\r\n";
inline constexpr const char kNewsStartStalled[] =
    "OpenService on %s refused: its news listener was not started within %u ms\r\n";
inline constexpr const char kNewsListenerBusyAtDetach[] =
    "News listener of %s busy as the process detaches: its thread is left to the system\r\n";
inline constexpr const char kClaimRecordsFull[] = "Claim on %s refused: all %u claim records are held\r\n";
// The reason goes in as an argument and not as the format, so a percent sign within it is printed
// as it is.
inline constexpr const char kRuledLineRefused[] = "DrawRuledLine refused: %s\r\n";

}  // namespace kd::trace
