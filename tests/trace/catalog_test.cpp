// Filling a message's conversions, as the translated patterns use them.
#include "catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace tesmira {
namespace {

TEST(Fill, ReplacesConversionsByteForByte) {
  using namespace std::string_literals;
  struct Case {
    const char* pattern;
    std::initializer_list<std::string_view> args;
    std::string expected;
  } const cases[] = {
      {"store into %1$s: %2$s", {"OperandX", "0.5"}, "store into OperandX: 0.5"},
      // A translation may take the arguments in another order, or one of them twice.
      {"%2$s: text %1$s", {"\"1\"", "x"}, "x: text \"1\""},
      {"%1$s, %1$s", {"a"}, "a, a"},
      {"sign \"%s\" and %s", {"-", "more"}, "sign \"-\" and more"},
      {"100%% of %s", {"x"}, "100% of x"},
      // An argument is copied whole, a NUL in it too.
      {"text %s.", {std::string_view("a\0b", 3)}, "text a\0b."s},
      // What is not a conversion of ours stays as written; a missing argument gives nothing.
      {"%d %", {}, "%d %"},
      {"%3$s|%s", {"a"}, "|a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.pattern, c.args), c.expected) << c.pattern;
}

// Without a catalog for the locale, as under C, every message is its English id.
TEST(Catalog, UntranslatedIsTheMessageId) {
  EXPECT_STREQ(Tr("grammar: %s"), "grammar: %s");
  EXPECT_STREQ(TrIn("phase", "compute"), "compute");
  EXPECT_STREQ(TrCount("%s significant digit", "%s significant digits", 1), "%s significant digit");
  EXPECT_STREQ(TrCount("%s significant digit", "%s significant digits", 2),
               "%s significant digits");
}

}  // namespace
}  // namespace tesmira
