// The module's trace file and its one wait function.
#pragma once

#include <cstdint>

namespace kd {

// Fixed path of the trace file; the module never creates its folder.
inline constexpr const char kTraceFilePath[] = "C:\\Keldar\\Keldar_SO_Printer.log";
// Name of the event every Delay waits on; nothing ever signals it.
inline constexpr const char kDelayEventName[] = "Delay Event";

// Appends one printf-style message to the trace file. The first call of a process
// deletes the file first. A message that cannot be written is lost silently.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A method's banner: the separator line, then the line naming the method.
void TraceBanner(const char* methodLine);

// Blocks the calling thread for the given time by waiting on the "Delay Event".
// Returns at once when no event of that name can be had (another kind of object
// holds the name).
void Delay(std::uint32_t milliseconds);

}  // namespace kd
