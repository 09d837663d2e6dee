// GoogleTest helpers shared by the core, property and driver tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "format_settings.h"
#include "utf.h"

namespace tesmira::testing {

// The two separators the tests read and write with.
inline const TFormatSettings kPoint{u'.', u','};
inline const TFormatSettings kComma{u',', u'\u00A0'};

inline std::u16string U(const std::string& utf8) {
  return FromUtf8(utf8);
}
inline std::string S(std::u16string_view text) {
  return ToUtf8(text);
}

// Collects what went wrong over many cases and reports the first few, instead of thousands of
// lines, with the count of all of them.
class Failures {
 public:
  void Add(std::string what) {
    if (list_.size() < 20) list_.push_back(std::move(what));
    ++count_;
  }
  ~Failures() {
    std::string all;
    for (const auto& f : list_) all += "  " + f + "\n";
    EXPECT_EQ(count_, 0u) << all;
  }

 private:
  std::vector<std::string> list_;
  std::size_t count_ = 0;
};

// Checks that the statement throws exactly the kind `Kind` with the message `message`.
#define EXPECT_THROW_KIND_MSG(statement, Kind, message)              \
  do {                                                               \
    try {                                                            \
      statement;                                                     \
      ADD_FAILURE() << "expected " #Kind ", nothing was thrown";     \
    } catch (const ::tesmira::Exception& e) {                        \
      EXPECT_STREQ(e.ClassName(), #Kind);                            \
      EXPECT_EQ(::tesmira::ToUtf8(e.Message), std::string(message)); \
    }                                                                \
  } while (0)

}  // namespace tesmira::testing
