/*
 * Splits a byte source into lines through one fixed 64 KiB buffer. A ReadSome callback supplies
 * the bytes, Fill puts them at the start of the buffer, and Next copies pieces of a line out of
 * the window between begin_ and end_ until it meets a line break. Bytes after the break stay in
 * the window for the next call.
 */
#include "line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <utility>

namespace tesmira::calc {

ReadSome ReadFromDescriptor(int fd) {
  return [fd](char* buffer, std::size_t size) -> long {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  };
}

ReadSome ReadFromStream(std::istream& in) {
  return [&in](char* buffer, std::size_t size) -> long {
    if (in.bad()) {
      errno = EIO;
      return -1;
    }
    const std::streamsize n = in.rdbuf()->sgetn(buffer, static_cast<std::streamsize>(size));
    return static_cast<long>(n);
  };
}

LineReader::LineReader(ReadSome read, std::size_t limit)
    : read_(std::move(read)), limit_(limit), buffer_(64 * 1024) {}

bool LineReader::Fill() {
  // Both states are final: after the end or an error the source is not asked again.
  if (ended_ || error_ != 0) return false;
  const long n = read_(buffer_.data(), buffer_.size());
  if (n < 0) {
    // Zero in error_ means no error, so a failure that left errno at zero is stored as EIO.
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (n == 0) {
    ended_ = true;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<std::size_t>(n);
  return true;
}

LineReader::Result LineReader::Next(std::string& line) {
  line.clear();
  bool skipping = false;
  bool any = false;  // whether the line has begun, so that a last line without "\n" counts
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      if (error_ != 0) {
        line.clear();
        return Result::Error;
      }
      if (skipping) return Result::TooLong;
      return any ? Result::Line : Result::End;
    }
    any = true;
    const char* from = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* newline = static_cast<const char*>(std::memchr(from, '\n', stop - from));
    const char* piece_end = newline != nullptr ? newline : stop;
    if (!skipping) {
      const auto piece = static_cast<std::size_t>(piece_end - from);
      // Exactly limit_ bytes still pass: with a limit of 10 and 8 stored, a piece of 2 fits and
      // one of 3 does not.
      if (line.size() + piece > limit_) {
        // Given back at once: a line that long is never stored whole.
        std::string().swap(line);
        skipping = true;
      } else {
        line.append(from, piece);
      }
    }
    begin_ = newline != nullptr ? static_cast<std::size_t>(newline + 1 - buffer_.data()) : end_;
    if (newline != nullptr) return skipping ? Result::TooLong : Result::Line;
  }
}

}  // namespace tesmira::calc
