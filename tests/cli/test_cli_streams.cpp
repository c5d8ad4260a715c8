/*
 * Checks how TLineReader splits what it reads from a file descriptor into lines and how it treats
 * lines over a length limit. ReadAll feeds it a text through a temporary file and collects each
 * result with its line until End, so that most tests can compare whole sequences. The read error
 * is tested directly on a descriptor.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/CliStreams.h"

namespace {

using TResult = TLineReader::TResult;

// What a reader gives for `input`, through a temporary file.
std::vector<std::pair<TResult, std::string>> ReadAll(const std::string& input,
                                                     std::size_t maxLineLength) {
  FILE* const file = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), file);
  // The reader works on the descriptor and doesn't see what stdio still buffers, so the text must
  // be flushed and the file position set back to the start first.
  std::fflush(file);
  std::rewind(file);
  TLineReader reader(fileno(file), maxLineLength);
  std::vector<std::pair<TResult, std::string>> lines;
  std::string line;
  for (TResult result; (result = reader.Next(line)) != TResult::End;) {
    lines.emplace_back(result, line);
  }
  // End must be repeatable and not just reported once.
  EXPECT_EQ(reader.Next(line), TResult::End);
  // This also closes the descriptor, so it has to follow the last read.
  std::fclose(file);
  return lines;
}

TEST(LineReader, SplitsAtLfAndKeepsEveryOtherByte) {
  using TLines = std::vector<std::pair<TResult, std::string>>;
  EXPECT_EQ(ReadAll("", 10), TLines{});
  EXPECT_EQ(ReadAll("\n", 10), (TLines{{TResult::Line, ""}}));
  EXPECT_EQ(ReadAll("a\n\nb", 10),
            (TLines{{TResult::Line, "a"}, {TResult::Line, ""}, {TResult::Line, "b"}}));
  // The explicit lengths keep the bytes after the NUL, which would otherwise end the string.
  EXPECT_EQ(ReadAll(std::string("1\0\r\xff\n", 5), 10),
            (TLines{{TResult::Line, std::string("1\0\r\xff", 4)}}));
}

TEST(LineReader, SkipsALineLongerThanTheLimitAndGoesOn) {
  using TLines = std::vector<std::pair<TResult, std::string>>;
  // The limit is inclusive and leaves out the LF: four bytes pass, five are too long. A line that
  // is too long leaves an empty string, not a cut one.
  EXPECT_EQ(ReadAll("abcd\nabcde\nab", 4),
            (TLines{{TResult::Line, "abcd"}, {TResult::TooLong, ""}, {TResult::Line, "ab"}}));
  EXPECT_EQ(ReadAll("abcde", 4), (TLines{{TResult::TooLong, ""}}));
  // Lines across the reader's own buffer: longer than it, and far longer than the limit.
  const std::string longLine(200000, 'x');
  EXPECT_EQ(ReadAll(longLine + "\n1\n", 300000),
            (TLines{{TResult::Line, longLine}, {TResult::Line, "1"}}));
  EXPECT_EQ(ReadAll(longLine + "\n1\n", 1000),
            (TLines{{TResult::TooLong, ""}, {TResult::Line, "1"}}));
}

TEST(LineReader, AReadErrorRaises) {
  // A directory can be opened for reading, but read() on it fails, which gives a dependable error.
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  TLineReader reader(directory, 10);
  std::string line;
  EXPECT_THROW(reader.Next(line), std::system_error);
  close(directory);
}

}  // namespace
