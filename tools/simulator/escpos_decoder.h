// The simulated printer's command splitter: cuts a received byte stream into ESC/POS
// commands and runs of text, as a printer's command interpreter does. It is written
// from the printer's side and shares nothing with the service objects' encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_tables.h"

namespace sim {

struct Command {
  std::string name;                 // "ESC t", "GS k", "TEXT", "LF", "UNKNOWN", ...
  std::vector<std::uint8_t> bytes;  // every byte of the command, prefix included
};

class Decoder {
 public:
  // Adds received bytes; returns the commands they complete. A command cut by the end
  // of the bytes waits for the rest, and so does a run of text that reaches the end, so
  // that a run arrives as one TEXT however the line delivered its bytes.
  std::vector<Command> Feed(const std::uint8_t* data, std::size_t count);
  // What is still waiting at the end of the stream: a run of text, or nothing.
  std::vector<Command> Flush();
  // Forgets the command still waiting for its rest (a printer switched off loses it) and
  // returns its bytes; what comes next is read from a command's start.
  std::vector<std::uint8_t> Drop();

 private:
  std::vector<std::uint8_t> pending_;
};

// One line of the decoded log: the name and the argument bytes in hex, text in quotes as
// UTF-8 read through the code table, bar code data as the printer reads it.
std::string Describe(const Command& command, const CodeTable& table = DefaultCodeTable());

// The decoded log of a stream: Describe with the code table that ESC t has selected.
class CommandLog {
 public:
  std::string Line(const Command& command);

 private:
  const CodeTable* table_ = &DefaultCodeTable();
};

}  // namespace sim
