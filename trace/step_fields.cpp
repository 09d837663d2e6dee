/*
 * Turns one recorded step into a list of named values. FieldsOf first switches on the step's kind,
 * for the facts whose fields depend on it or need work of their own, and hands the remaining facts
 * to the Add overload for their type. The overloads append to one shared vector, so the order of
 * the calls in them is the order a reader gets. ValueHex gives the step's number apart from these
 * fields.
 */
#include "step_fields.h"

#include <type_traits>

#include "utf.h"
#include "words.h"

namespace tesmira {

// kOverflow leaves the switch for the last return, so every path gives a name without a default
// case.
std::string_view RoundedName(Rounded rounding) {
  switch (rounding) {
    case Rounded::kExact:
      return "exact";
    case Rounded::kUp:
      return "up";
    case Rounded::kDown:
      return "down";
    case Rounded::kNone:
      return "none";
    case Rounded::kOverflow:
      break;
  }
  return "overflow";
}

// The positions count UTF-16 units in text, and each end lies one past its piece. For "-12.5E3"
// the sign is at 0, the digits run from 1 to 5, the separator is at 3 and the exponent runs from 5
// to 7, which gives "-", "12", ".", "5" and "E3". A piece that was not found stays an empty
// string.
GrammarParts PartsOf(std::u16string_view text, const TextPieces& p) {
  // The sizes are unsigned, so an end at or before its beginning must give length 0; the plain
  // difference could wrap to a huge length and take the rest of the text. The beginning itself
  // must not lie past the end of text, or substr throws.
  const auto piece = [&](std::size_t b, std::size_t e) {
    return ToUtf8(text.substr(b, e > b ? e - b : 0));
  };
  const bool separator = p.separator != TextPieces::kNone;
  const std::size_t integer_end = separator ? p.separator : p.digits_end;
  GrammarParts parts;
  if (p.sign != TextPieces::kNone) parts.sign = piece(p.sign, p.sign + 1);
  parts.integer = piece(p.digits_begin, integer_end);
  if (separator) {
    parts.separator = piece(p.separator, p.separator + 1);
    parts.fraction = piece(p.separator + 1, p.digits_end);
  }
  if (p.exponent_letter != TextPieces::kNone)
    parts.exponent = piece(p.exponent_letter, p.exponent_end);
  return parts;
}

std::string ValueHex(const TraceStep& s) {
  if (const auto* x = std::get_if<Extended>(&s.value)) return ToHex(*x);
  if (const auto* d = std::get_if<double>(&s.value)) return DoubleToHex(*d);
  return {};
}

namespace {

using Fields = std::vector<TraceField>;

// A std::string_view does not convert to std::string implicitly, so a name needs this step before
// it can go into a field's value.
std::string Text(std::string_view s) {
  return std::string(s);
}

std::int64_t Number(std::int64_t i) {
  return i;
}

void Add(Fields& f, const facts::Text& t) {
  f.push_back({"text", ToUtf8(t.text)});
}

void Add(Fields& f, const facts::Grammar& g) {
  const GrammarParts parts = PartsOf(g.text, g.pieces);
  f.push_back({"sign", parts.sign});
  f.push_back({"integer", parts.integer});
  f.push_back({"separator", parts.separator});
  f.push_back({"fraction", parts.fraction});
  f.push_back({"exponent_text", parts.exponent});
  f.push_back({"exponent", Number(g.pieces.exponent)});
  f.push_back({"stop", static_cast<std::int64_t>(g.pieces.stop)});
  f.push_back({"valid", g.valid});
}

void Add(Fields& f, const facts::Digits& d) {
  f.push_back({"significant_digits", d.significant});
  // A rounded_from of 0 stands for no rounding; m_exact is derived from it, so the two cannot
  // disagree.
  f.push_back({"m_exact", d.rounded_from == 0});
  f.push_back({"rounded_from", d.rounded_from});
}

void Add(Fields& f, const facts::Exponent& e) {
  f.push_back({"e", Number(e.e)});
  f.push_back({"f", e.f});
  f.push_back({"n", e.n});
}

void Add(Fields& f, const facts::Scale& s) {
  f.push_back({"n", s.n});
}

void Add(Fields& f, const facts::Store& s) {
  f.push_back({"target", Text(NameOf(s.target))});
  // An optional that holds nothing leaves its field out, so a reader must look fields up by name
  // and not by position.
  if (s.rounding) f.push_back({"rounding", Text(RoundedName(*s.rounding))});
  if (s.error) f.push_back({"error", DecimalText(*s.error)});
  if (s.error_ulp) f.push_back({"error_ulp", DecimalText(*s.error_ulp)});
  if (s.text_ulp) f.push_back({"text_ulp", DecimalText(*s.text_ulp)});
  f.push_back({"flags", FlagNames(s.flags)});
}

void Add(Fields& f, const facts::Operation& o) {
  f.push_back({"row", Number(o.row)});
  f.push_back({"caption", ToUtf8(o.caption)});
}

// A load that is neither x nor y has no operand name, so the hexadecimal digits of its double
// stand in the same field.
void Add(Fields& f, const facts::Load& l) {
  f.push_back({"operand", l.operand == WorkingValue::kOperandX   ? Text("x")
                          : l.operand == WorkingValue::kOperandY ? Text("y")
                                                                 : DoubleToHex(l.d)});
}

void Add(Fields& f, const facts::IntegerStore& i) {
  f.push_back({"integer", i.integer});
  f.push_back({"flags", FlagNames(i.flags)});
}

void Add(Fields& f, const facts::IntegerLoad& i) {
  f.push_back({"name", Numbered("r", i.result)});
}

void Add(Fields& f, const facts::Rounding& r) {
  // Every mode other than TowardZero is written as nearest here; the overload for facts::Hardware
  // tells four modes apart.
  f.push_back(
      {"rounding", Text(r.rounding == x87::Rounding::TowardZero ? "toward zero" : "nearest")});
}

void Add(Fields& f, const facts::Draw& d) {
  f.push_back({"seed_before", std::int64_t{d.seed_before}});
  f.push_back({"seed_after", std::int64_t{d.seed_after}});
}

void Add(Fields& f, const facts::Widen& w) {
  f.push_back({"name", w.name});
}

void Add(Fields& f, const facts::Estimate& e) {
  f.push_back({"e", Number(e.e)});
  f.push_back({"D", Number(e.d)});
}

void Add(Fields& f, const facts::Correct& c) {
  f.push_back({"D", Number(c.d)});
}

void Add(Fields& f, const facts::Layout& l) {
  f.push_back({"form", Text(l.form == TextForm::kSpecial      ? "special"
                            : l.form == TextForm::kScientific ? "scientific"
                                                              : "fixed")});
  f.push_back({"text", ToUtf8(l.text)});
}

void Add(Fields& f, const facts::Error& e) {
  f.push_back({"at", e.at ? StepName(*e.at) : Text("?")});
  f.push_back({"at_phase", Text(PhaseName(e.at_phase))});
  f.push_back({"kind", e.kind});
  f.push_back({"message", e.message});
}

void Add(Fields& f, const facts::Summary& s) {
  f.push_back({"about", s.about});
  if (s.text) f.push_back({"text", *s.text});
  if (s.message) f.push_back({"message", *s.message});
}

void Add(Fields& f, const facts::Hardware& h) {
  f.push_back({"about", h.about});
  if (!h.format.empty()) f.push_back({"format", h.format});
  if (h.rounding)
    f.push_back({"rounding", Text(*h.rounding == x87::Rounding::Down         ? "down"
                                  : *h.rounding == x87::Rounding::Up         ? "up"
                                  : *h.rounding == x87::Rounding::TowardZero ? "toward zero"
                                                                             : "nearest")});
  if (!h.bits.empty()) f.push_back({"bits", h.bits});
  if (h.flags) f.push_back({"flags", FlagNames(*h.flags)});
  if (!h.extended.empty()) f.push_back({"extended", h.extended});
}

}  // namespace

// Each case expects the facts to match the kind, since std::get throws on another alternative. The
// two digits kinds share one facts type and take different members from it.
std::vector<TraceField> FieldsOf(const TraceStep& s) {
  Fields f;
  switch (s.kind) {
    case StepKind::kTable:
    case StepKind::kMultiply:
    case StepKind::kDivide: {
      const auto& t = std::get<facts::PowerOfTen>(s.facts);
      f.push_back({"table", std::string(1, t.table)});
      f.push_back({"index", t.index});
      if (s.kind == StepKind::kTable) f.push_back({"power", t.power});
      f.push_back({"rounding", Text(RoundedName(t.rounding))});
      return f;
    }
    case StepKind::kInstruction: {
      const auto& u = std::get<facts::Unit>(s.facts);
      std::vector<std::string> bits;
      for (const Extended& op : u.operands) bits.push_back(ToHex(op));
      f.push_back({"name", Numbered("r", u.result)});
      f.push_back({"operands", bits});
      f.push_back({"flags", FlagNames(u.flags)});
      return f;
    }
    case StepKind::kDigits18: {
      const auto& d = std::get<facts::Digits15>(s.facts);
      f.push_back({"S", std::to_string(d.rounding.s)});
      f.push_back({"D", Number(d.rounding.d)});
      return f;
    }
    case StepKind::kDigits15: {
      const auto& d = std::get<facts::Digits15>(s.facts);
      f.push_back({"d16", Number(d.rounding.d16)});
      f.push_back({"rounded_up", d.rounding.d16 >= 5});
      f.push_back({"digits", d.form.digits});
      f.push_back({"D", Number(d.form.exponent)});
      return f;
    }
    default:
      break;
  }
  std::visit(
      [&](const auto& typed) {
        using Facts = std::decay_t<decltype(typed)>;
        // The types excluded here have no Add overload, so the call would not compile for them.
        // std::monostate adds nothing, which leaves the list empty. A new facts type needs an Add
        // of its own or a place in this condition.
        if constexpr (!std::is_same_v<Facts, std::monostate> &&
                      !std::is_same_v<Facts, facts::PowerOfTen> &&
                      !std::is_same_v<Facts, facts::Unit> &&
                      !std::is_same_v<Facts, facts::Digits15>)
          Add(f, typed);
      },
      s.facts);
  return f;
}

}  // namespace tesmira
