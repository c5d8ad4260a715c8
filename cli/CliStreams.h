#pragma once

#include <cstddef>
#include <string>

// Standard input and output as a Unix tool uses them.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, in the direction it is not
// used in (write-only for 0, read-only for 1 and 2): using it still fails as on a closed
// descriptor, and no file that the program opens later can take its number and receive its
// output. Call first thing in main().
void ReserveStandardDescriptors();

// Flushes standard output; false once anything written to it since the last reset was lost.
// A command that runs long checks it after each line, to stop instead of working for nothing.
bool StandardOutputWritten();
// Why the output failed ("No space left on device"), as seen when the failure was first noticed.
std::string StandardOutputFailure();
// Starts a fresh command: clears a failure of the previous one.
void ResetStandardOutput();

// Reads a file descriptor line by line, through a buffer of its own, so that memory stays bounded
// for any input and each line is handed on as soon as it has arrived.
class TLineReader {
 public:
  enum class TResult { Line, TooLong, End };

  TLineReader(int fd, std::size_t maxLineLength);

  // The next line, without its LF (a last line without one counts as well), in `line`; TooLong
  // for a line of more than maxLineLength bytes, which is skipped to its end; End when the input
  // is exhausted. Raises std::system_error when reading fails.
  TResult Next(std::string& line);

 private:
  // Refills the buffer; false at the end of the input.
  bool Fill();

  const int fd_;
  const std::size_t maxLineLength_;
  char buffer_[65536];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};
