// The module's trace file.
#pragma once

namespace kd {

// Fixed path of the trace file; the module never creates its folder.
inline constexpr const char kTraceFilePath[] = "C:\\Keldar\\Keldar_SO_Printer.log";

// Appends one printf-style message to the trace file. The first call of a process
// deletes the file first. A message that cannot be written is lost silently.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A method's banner: the separator line, then the line naming the method.
void TraceBanner(const char* methodLine);

}  // namespace kd
