// Lines read in pieces of bounded size, so that memory stays flat on any input: a line past the
// limit is skipped to its end without being stored.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tesmira::calc {

// The longest request line the batch driver reads; a longer one is answered as too long.
inline constexpr std::size_t kMaxRequestBytes = std::size_t(16) << 20;

// Fills `buffer` with at most `size` bytes and returns how many: 0 at the end of the input, -1
// when reading failed, with errno set. Returns what is there without waiting for more, so that
// a line written to a pipe is answered at once.
using ReadSome = std::function<long(char* buffer, std::size_t size)>;

// Reads a file descriptor (retrying interrupted reads).
ReadSome ReadFromDescriptor(int fd);
// Reads a stream through its buffer; a stream gone bad counts as a failed read (EIO).
ReadSome ReadFromStream(std::istream& in);

class LineReader {
 public:
  enum class Result {
    Line,     // `line` holds the next line, without its "\n"
    TooLong,  // the next line held more than the limit; it was skipped, `line` is empty
    End,      // the input has ended; a last line without "\n" came as a Line before
    Error,    // reading failed (ReadError() says why); what was read of the line is dropped
  };

  explicit LineReader(ReadSome read, std::size_t limit = kMaxRequestBytes);

  Result Next(std::string& line);
  // The errno of the read that failed.
  int ReadError() const { return error_; }

 private:
  bool Fill();  // false at the end or on an error

  ReadSome read_;
  std::size_t limit_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace tesmira::calc
