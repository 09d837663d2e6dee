// The program's own reader of compiled catalogs, against GNU gettext on the same catalog.
#include "mo_catalog.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstring>
#include <string>

#include "catalog.h"
#include "locales.h"

namespace tesmira {
namespace {

constexpr char kCzechCatalog[] = TESMIRA_LOCALE_DIR "/cs/LC_MESSAGES/tesmira.mo";

// Every message of the Czech catalog, and every plural form for counts that pick each of
// Czech's three forms, read as GNU gettext reads them.
TEST(MoCatalog, GivesWhatGettextGivesForEveryMessage) {
  if (!testing::HasLocale("cs_CZ.UTF-8")) GTEST_SKIP() << "cs_CZ.UTF-8 is not installed";
  const std::optional<MoCatalog> catalog = MoCatalog::FromFile(kCzechCatalog);
  ASSERT_TRUE(catalog.has_value());

  BindCatalog(TESMIRA_LOCALE_DIR);
  const std::string before = std::setlocale(LC_MESSAGES, nullptr);
  ASSERT_NE(std::setlocale(LC_MESSAGES, "cs_CZ.UTF-8"), nullptr);
  // Every id the file holds (read from its table of originals) is looked up both ways.
  std::string bytes;
  {
    std::FILE* f = std::fopen(kCzechCatalog, "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  auto word = [&bytes](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const std::uint32_t count = word(8), originals = word(12);
  int plurals = 0;
  for (std::uint32_t i = 1; i < count; ++i) {  // entry 0 is the header
    const std::uint32_t length = word(originals + 8 * i), offset = word(originals + 8 * i + 4);
    const std::string id(bytes.data() + offset, length);
    const auto nul = id.find('\0');
    if (nul == std::string::npos) {
      EXPECT_STREQ(catalog->Find(id), dgettext(kTextDomain, id.c_str())) << id;
      continue;
    }
    ++plurals;
    const std::string singular = id.substr(0, nul), plural = id.substr(nul + 1);
    for (std::uint64_t n : {0, 1, 2, 3, 4, 5, 11, 21, 22, 100, 1000001}) {
      EXPECT_STREQ(catalog->FindPlural(singular, n),
                   dngettext(kTextDomain, singular.c_str(), plural.c_str(), n))
          << singular << " n=" << n;
    }
  }
  EXPECT_GT(plurals, 0);
  std::setlocale(LC_MESSAGES, before.c_str());
  // An id the catalog does not hold has no translation.
  EXPECT_EQ(catalog->Find("no such message"), nullptr);
  EXPECT_EQ(catalog->FindPlural("no such message", 2), nullptr);
}

TEST(MoCatalog, RefusesWhatIsNoCatalog) {
  EXPECT_FALSE(MoCatalog::FromBytes("").has_value());
  EXPECT_FALSE(MoCatalog::FromBytes(std::string(28, '\0')).has_value());
  // The magic number, then a table that points past the end.
  std::string b("\xde\x12\x04\x95", 4);
  b += std::string("\0\0\0\0\x05\0\0\0\x1c\0\0\0\x44\0\0\0", 16) + std::string(8, '\0');
  EXPECT_FALSE(MoCatalog::FromBytes(b).has_value());
  EXPECT_FALSE(MoCatalog::FromFile("/nonexistent/tesmira.mo").has_value());
}

TEST(PluralIndex, ReadsTheRulesOfCatalogHeaders) {
  struct Case {
    const char* rule;
    std::uint64_t n;
    std::optional<std::uint64_t> index;
  } const cases[] = {
      {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 1, 0},
      {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 4, 1},
      {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 0, 2},
      {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 5, 2},
      {"n != 1", 1, 0},
      {"n != 1", 7, 1},
      {"n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2", 22, 1},
      {"n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2", 11, 2},
      {"0", 5, 0},
      {"!(n < 2)", 3, 1},
      // Not a rule: none.
      {"n ==", 1, std::nullopt},
      {"n / 0", 1, std::nullopt},
      {"(n", 1, std::nullopt},
      {"n ? 1", 1, std::nullopt},
      {"x", 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluralIndex(c.rule, c.n), c.index) << c.rule << " n=" << c.n;
}

}  // namespace
}  // namespace tesmira
