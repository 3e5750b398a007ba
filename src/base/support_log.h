// The support log: what a service engineer reads after a fault at a till.
//
// Beside the fixed trace file, and independent of it, the support log is written only
// when the registry asks for it, under HKLM\SOFTWARE\Keldar\KD-R310\SupportLog (strings,
// as the device keys are):
//   Level      0 or "off" (the default), 1 or "errors", 2 or "calls", 3 or "detailed"
//   Folder     where the log is kept (default C:\Keldar); the folder is never created
//   MaxSizeKB  the most the log takes on disk, both of its files together (default 1024,
//              at least 16)
// The log is "KD-R310 support.log" in that folder; when it would pass half the size, it
// becomes "KD-R310 support.1.log" (replacing the older one) and a new file starts. Lines
// are appended, never rewritten: one line per event,
//   2027-01-03 15:50:06.123 P1234 T5678 KD-R310 CALL PrintNormal(2, "Total\n") = 0
// with the UTC time to the millisecond, process and thread, the device (or port) and the
// kind of line: ERROR (errors level and up), CALL, PORT, STATUS (calls level and up), TX
// and RX (detailed: the bytes on the line in hex).
//
// A logging thread never waits for the file: lines are queued in memory and written by a
// writer thread of the process, which appends them under a mutex of every process (so two
// processes add to one log without losing lines). What cannot be queued because the
// writer is behind is counted and reported in one line once it has caught up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kd::support {

enum class Level : std::int32_t { Off = 0, Errors = 1, Calls = 2, Detailed = 3 };

inline constexpr const char kRegistryKey[] = "SOFTWARE\\Keldar\\KD-R310\\SupportLog";
inline constexpr const char kDefaultFolder[] = "C:\\Keldar";
inline constexpr const char kFileName[] = "KD-R310 support.log";
inline constexpr const char kPreviousFileName[] = "KD-R310 support.1.log";
inline constexpr std::uint32_t kDefaultMaxSizeKb = 1024;
inline constexpr std::uint32_t kSmallestMaxSizeKb = 16;

// Whether lines of this level are written (the settings are read at the first question).
bool On(Level level);

// Queues one line of a kind ("CALL", "ERROR", ...) for device, if level is on. text holds
// no line end; control characters in it are written escaped.
void Write(Level level, std::string_view device, std::string_view kind, std::string_view text);

// Reads the settings from the registry again (a device being opened takes a change).
void Reload();

// Writes what is queued now, on the calling thread (tests, the end of the process).
void Flush();

// The process is leaving: what is queued is written if the writer is not in the middle
// of a write (the system may have ended it there).
void ProcessDetach();

// Bytes as upper-case hex pairs separated by spaces.
std::string Hex(std::span<const std::uint8_t> bytes);

// A text as a quoted literal for a log line: \\, \", \r, \n, \t and \xNN for other
// control bytes; longer texts are cut after limit bytes, with their length noted.
std::string Quoted(std::string_view text, std::size_t limit = 4096);

}  // namespace kd::support
