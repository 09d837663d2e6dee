// The batch driver's line reader: bounded lines, whatever pieces the input comes in.
#include "line_reader.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tesmira::calc::LineReader;
using Result = LineReader::Result;

// Hands out `input` at most `piece` bytes a read, then fails with `error` if it is not 0.
tesmira::calc::ReadSome Source(std::string input, std::size_t piece, int error = 0) {
  auto at = std::make_shared<std::size_t>(0);
  return [input = std::move(input), piece, error, at](char* buffer, std::size_t size) -> long {
    if (*at == input.size() && error != 0) {
      errno = error;
      return -1;
    }
    const std::size_t n = std::min({size, piece, input.size() - *at});
    std::memcpy(buffer, input.data() + *at, n);
    *at += n;
    return static_cast<long>(n);
  };
}

// What the reader gives, one entry a call: the line, "<too long>", "<end>" or "<error>".
std::vector<std::string> ReadAll(tesmira::calc::ReadSome read, std::size_t limit) {
  LineReader reader(std::move(read), limit);
  std::vector<std::string> got;
  for (;;) {
    std::string line;
    switch (reader.Next(line)) {
      case Result::Line:
        got.push_back(line);
        continue;
      case Result::TooLong:
        EXPECT_TRUE(line.empty());
        got.push_back("<too long>");
        continue;
      case Result::End:
        got.push_back("<end>");
        return got;
      case Result::Error:
        got.push_back("<error " + std::to_string(reader.ReadError()) + ">");
        return got;
    }
  }
}

TEST(LineReader, KeepsLinesUpToTheLimitAndSkipsLongerOnes) {
  using namespace std::string_literals;
  const struct {
    std::string input;
    int error;
    std::vector<std::string> expected;
  } cases[] = {
      {"", 0, {"<end>"}},
      {"\n\n", 0, {"", "", "<end>"}},
      {"ab\ncd", 0, {"ab", "cd", "<end>"}},      // a last line without "\n" still counts
      {"12345678\n", 0, {"12345678", "<end>"}},  // exactly the limit
      {"123456789\nok\n", 0, {"<too long>", "ok", "<end>"}},       // one past it
      {"123456789123456789\n\n", 0, {"<too long>", "", "<end>"}},  // far past it
      {"ab\n123456789", 0, {"ab", "<too long>", "<end>"}},         // and unterminated
      {"a\0b\n"s, 0, {"a\0b"s, "<end>"}},                          // a NUL is kept for the caller
      {"ab\ncd", EIO, {"ab", "<error " + std::to_string(EIO) + ">"}},
      {"", EISDIR, {"<error " + std::to_string(EISDIR) + ">"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
      SCOPED_TRACE(c.input + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(ReadAll(Source(c.input, piece, c.error), 8), c.expected);
    }
  }
}

// A line of any length costs memory only up to the limit: /dev/zero has no line break at all.
TEST(LineReader, SkipsAnEndlessLineWithoutKeepingIt) {
  std::size_t served = 0;
  LineReader reader(
      [&served](char* buffer, std::size_t size) -> long {
        if (served >= (std::size_t(64) << 20)) return 0;
        std::memset(buffer, 0, size);
        served += size;
        return static_cast<long>(size);
      },
      1024);
  std::string line;
  EXPECT_EQ(reader.Next(line), Result::TooLong);
  EXPECT_LE(line.capacity(), 1024u);
  EXPECT_EQ(reader.Next(line), Result::End);
}

}  // namespace
