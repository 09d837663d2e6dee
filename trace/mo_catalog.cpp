#include "mo_catalog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace tesmira {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

// A reader of the plural rule's expression: the conditional, logical, comparison and
// arithmetic operators of C over the one variable n and unsigned numbers.
class PluralExpression {
 public:
  PluralExpression(std::string_view text, std::uint64_t n) : text_(text), n_(n) {}

  std::optional<std::uint64_t> Value() {
    const std::uint64_t v = Conditional();
    Skip();
    if (failed_ || at_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  std::string_view text_;
  std::uint64_t n_;
  std::size_t at_ = 0;
  bool failed_ = false;
  int depth_ = 0;

  void Skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool Take(std::string_view op) {
    Skip();
    if (text_.substr(at_, op.size()) != op) return false;
    // "<" is not the start of "<=", nor "!" of "!=", nor "=" alone an operator.
    if (op.size() == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
        (op == "<" || op == ">" || op == "!"))
      return false;
    at_ += op.size();
    return true;
  }

  std::uint64_t Conditional() {
    if (++depth_ > 64) {  // a catalog's rule is short; a deep one is not a rule
      failed_ = true;
      return 0;
    }
    const std::uint64_t c = Or();
    std::uint64_t v = c;
    if (Take("?")) {
      const std::uint64_t a = Conditional();
      if (!Take(":")) failed_ = true;
      const std::uint64_t b = Conditional();
      v = c != 0 ? a : b;
    }
    --depth_;
    return v;
  }
  std::uint64_t Or() {
    std::uint64_t v = And();
    while (Take("||")) v = (And() != 0) | (v != 0);
    return v;
  }
  std::uint64_t And() {
    std::uint64_t v = Equality();
    while (Take("&&")) v = (Equality() != 0) & (v != 0);
    return v;
  }
  std::uint64_t Equality() {
    std::uint64_t v = Relation();
    for (;;) {
      if (Take("=="))
        v = v == Relation();
      else if (Take("!="))
        v = v != Relation();
      else
        return v;
    }
  }
  std::uint64_t Relation() {
    std::uint64_t v = Sum();
    for (;;) {
      if (Take("<="))
        v = v <= Sum();
      else if (Take(">="))
        v = v >= Sum();
      else if (Take("<"))
        v = v < Sum();
      else if (Take(">"))
        v = v > Sum();
      else
        return v;
    }
  }
  std::uint64_t Sum() {
    std::uint64_t v = Product();
    for (;;) {
      if (Take("+"))
        v += Product();
      else if (Take("-"))
        v -= Product();
      else
        return v;
    }
  }
  std::uint64_t Product() {
    std::uint64_t v = Unary();
    for (;;) {
      if (Take("*")) {
        v *= Unary();
      } else if (Take("/") || Take("%")) {
        const bool divide = text_[at_ - 1] == '/';
        const std::uint64_t d = Unary();
        if (d == 0) {
          failed_ = true;
          return 0;
        }
        v = divide ? v / d : v % d;
      } else {
        return v;
      }
    }
  }
  std::uint64_t Unary() {
    if (Take("!")) return Unary() == 0;
    Skip();
    if (Take("(")) {
      const std::uint64_t v = Conditional();
      if (!Take(")")) failed_ = true;
      return v;
    }
    if (at_ < text_.size() && text_[at_] == 'n') {
      ++at_;
      return n_;
    }
    if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      std::uint64_t v = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        v = v * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
      return v;
    }
    failed_ = true;
    return 0;
  }
};

}  // namespace

std::optional<std::uint64_t> PluralIndex(std::string_view expression, std::uint64_t n) {
  return PluralExpression(expression, n).Value();
}

std::optional<MoCatalog> MoCatalog::FromFile(const std::string& path) {
  // C's stdio rather than a stream: the WebAssembly build then carries no iostreams and locales.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, got);
  if (std::ferror(in.get())) return std::nullopt;
  return FromBytes(std::move(bytes));
}

std::optional<MoCatalog> MoCatalog::FromBytes(std::string bytes) {
  MoCatalog catalog;
  catalog.bytes_ = std::move(bytes);
  const std::string& b = catalog.bytes_;
  if (b.size() < 28) return std::nullopt;
  auto word = [&b](std::size_t at, bool swapped) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
      v |= swapped ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    return v;
  };
  bool swapped = false;
  if (word(0, false) != kMagic) {
    if (word(0, true) != kMagic) return std::nullopt;
    swapped = true;
  }
  const std::uint32_t count = word(8, swapped);
  const std::uint32_t originals = word(12, swapped), translations = word(16, swapped);
  auto string_at = [&](std::uint32_t table, std::uint32_t i) -> std::optional<Span> {
    const std::uint64_t slot = std::uint64_t{table} + 8 * std::uint64_t{i};
    if (slot + 8 > b.size()) return std::nullopt;
    const std::uint32_t length = word(slot, swapped), offset = word(slot + 4, swapped);
    // Each string is followed by a NUL that the length does not count.
    if (std::uint64_t{offset} + length >= b.size()) return std::nullopt;
    return Span{offset, length};
  };
  catalog.entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto original = string_at(originals, i), translation = string_at(translations, i);
    if (!original || !translation) return std::nullopt;
    catalog.entries_.push_back({*original, *translation});
  }
  if (!std::is_sorted(catalog.entries_.begin(), catalog.entries_.end(),
                      [&catalog](const Entry& x, const Entry& y) {
                        return catalog.View(x.original) < catalog.View(y.original);
                      }))
    return std::nullopt;
  // The header is the translation of the empty id.
  if (!catalog.entries_.empty() && catalog.entries_.front().original.length == 0) {
    const std::string_view header = catalog.View(catalog.entries_.front().translation);
    if (const auto forms = header.find("Plural-Forms:"); forms != std::string_view::npos) {
      const std::string_view line = header.substr(forms, header.find('\n', forms) - forms);
      if (const auto rule = line.find("plural="); rule != std::string_view::npos) {
        std::string_view expression = line.substr(rule + 7);
        if (const auto end = expression.find(';'); end != std::string_view::npos)
          expression = expression.substr(0, end);
        catalog.plural_ = std::string(expression);
      }
    }
  }
  return catalog;
}

const MoCatalog::Entry* MoCatalog::Lookup(std::string_view key, bool plural) const {
  // A plural entry's id is "singular NUL plural": it sorts by its singular first.
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [this](const Entry& e, std::string_view k) { return View(e.original) < k; });
  for (auto e = it; e != entries_.end(); ++e) {
    const std::string_view original = View(e->original);
    if (original.substr(0, key.size()) != key) break;
    const bool whole = original.size() == key.size();
    const bool singular_of_plural = original.size() > key.size() && original[key.size()] == '\0';
    if ((!plural && whole) || (plural && (singular_of_plural || whole))) return &*e;
  }
  return nullptr;
}

const char* MoCatalog::Find(std::string_view key) const {
  const Entry* e = Lookup(key, false);
  return e != nullptr && e->translation.length != 0 ? View(e->translation).data() : nullptr;
}

const char* MoCatalog::FindPlural(std::string_view singular, std::uint64_t count) const {
  const Entry* e = Lookup(singular, true);
  if (e == nullptr) return nullptr;
  const std::optional<std::uint64_t> index = plural_.empty()
                                                 ? std::optional<std::uint64_t>(count != 1 ? 1 : 0)
                                                 : PluralIndex(plural_, count);
  if (!index) return nullptr;
  // The forms follow one another, each ending in NUL.
  const std::string_view forms = View(e->translation);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < *index; ++i) {
    at = forms.find('\0', at);
    if (at == std::string_view::npos) return nullptr;
    ++at;
  }
  if (at >= forms.size() && *index > 0) return nullptr;
  return forms.data() + at;
}

}  // namespace tesmira
