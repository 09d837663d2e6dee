// Writes the web page's parts from the window's layout table: the controls as HTML in tab
// order, their places and sizes as CSS, the page's own words in both languages from the
// catalog, and the shipped texts as a script for pages opened
// from a folder, where the browser reads no files beside them (and their names alone for the
// offline worker).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "added_words.h"
#include "credit_line.h"
#include "form1_layout.h"
#include "mo_catalog.h"
#include "operations.h"
#include "utf.h"

namespace {

using namespace tesmira;
using layout::ControlRow;
using layout::Kind;

std::string Utf8(std::u16string_view text) {
  return ToUtf8(std::u16string(text));
}

std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Caption(const ControlRow& row) {
  if (const OperationRow* op = FindOperation(row.operation)) return Utf8(op->caption);
  return Utf8(row.text);
}

// The field a label names, as the window ties them for screen readers.
std::string_view BuddyOf(const ControlRow& label) {
  for (const ControlRow& row : layout::kForm1Controls)
    if (row.kind == Kind::Edit && row.accessible == label.text) return row.name;
  return {};
}

std::string Controls() {
  std::vector<const ControlRow*> rows;
  for (const ControlRow& row : layout::kForm1Controls)
    if (row.kind != Kind::Timer) rows.push_back(&row);
  // The DOM order is the tab order, so that no tabindex is needed; the labels take no focus.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ControlRow* a, const ControlRow* b) { return a->tab < b->tab; });
  std::ostringstream out;
  for (const ControlRow* row : rows) {
    const std::string id(row->name);
    const std::string cls = row->look == layout::Look::Bold         ? " bold"
                            : row->look == layout::Look::MoneyGreen ? " green"
                                                                    : "";
    switch (row->kind) {
      case Kind::Label:
        out << "<label id=\"" << id << "\" class=\"c" << cls << "\" for=\"" << BuddyOf(*row)
            << "\">" << Escape(Utf8(row->text)) << "</label>\n";
        break;
      case Kind::Edit:
        out << "<input id=\"" << id << "\" class=\"c" << cls
            << "\" type=\"text\" spellcheck=\"false\" autocomplete=\"off\" value=\""
            << Escape(Utf8(row->text)) << "\">\n";
        break;
      case Kind::Memo:
        // The window's panels open on its Czech texts; the script marks each text it shows.
        out << "<textarea id=\"" << id
            << "\" class=\"c\" lang=\"cs\" spellcheck=\"false\" aria-label=\""
            << Escape(Utf8(row->accessible)) << "\">" << Escape(Utf8(row->text)) << "</textarea>\n";
        break;
      case Kind::Button:
        out << "<button id=\"" << id << "\" class=\"c\" type=\"button\" data-row=\""
            << row->operation << "\">" << Escape(Caption(*row)) << "</button>\n";
        break;
      case Kind::Timer:
        break;
    }
  }
  return out.str();
}

std::string Hex(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

std::string LayoutCss() {
  std::ostringstream out;
  out << "#window{width:" << layout::kClientWidth << "px;height:" << layout::kClientHeight
      << "px;background:" << Hex(layout::kFaceRgb) << ";font-size:" << layout::kFontPixels
      << "px}\n";
  out << "#window button{background:" << Hex(layout::kFaceRgb) << "}\n";
  out << "#window .green{background:" << Hex(layout::kMoneyGreenRgb) << "}\n";
  // The script types each character 2 pixels down the marquee's canvas.
  out << "#marquee{top:" << CreditCellAt(0, layout::kWidth, layout::kHeight).top - 2 << "px}\n";
  for (const ControlRow& row : layout::kForm1Controls) {
    if (row.kind == Kind::Timer) continue;
    out << "#" << row.name << "{left:" << row.left << "px;top:" << row.top
        << "px;width:" << row.width << "px;height:" << row.height << "px}\n";
  }
  return out.str();
}

// The timer's interval, which the page's marquee keeps.
int MarqueeInterval() {
  for (const ControlRow& row : layout::kForm1Controls)
    if (row.kind == Kind::Timer) return row.interval;
  return 100;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The page's own words in English and in the catalog's Czech, as JSON: the page shows its
// controls' captions from the first frame, before its core has started.
std::string PageWordsJson(const std::filesystem::path& czech_catalog) {
  const auto catalog = MoCatalog::FromFile(czech_catalog.string());
  if (!catalog) throw std::runtime_error("cannot read the catalog " + czech_catalog.string());
  std::string cs, en;
  for (const PageWord& word : PageWords()) {
    const char* translated = catalog->Find(word.english);
    if (translated == nullptr)
      throw std::runtime_error(std::string("the catalog does not translate ") + word.english);
    const char* comma = cs.empty() ? "" : ",";
    cs += comma + JsonString(word.key) + ":" + JsonString(translated);
    en += comma + JsonString(word.key) + ":" + JsonString(word.english);
  }
  return "{\"cs\":{" + cs + "},\"en\":{" + en + "}}";
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::filesystem::path> TextFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The text files of one set, as base64 of their bytes so that the page decodes them by the
// same rules as the files it reads.
std::string TextSet(const std::filesystem::path& folder) {
  std::string out = "{";
  for (const auto& file : TextFiles(folder)) {
    if (out.size() > 1) out += ",";
    out += "\n\"" + file.filename().string() + "\":\"" + Base64(Read(file)) + "\"";
  }
  return out + "}";
}

// The names of one set's text files, as a JSON array.
std::string TextNames(const std::filesystem::path& folder) {
  std::string out = "[";
  for (const auto& file : TextFiles(folder)) {
    if (out.size() > 1) out += ",";
    out += '"';
    out += file.filename().string();
    out += '"';
  }
  return out + "]";
}

// Every copy of the marker: the title, for one, is both the page's and its heading's.
void Replace(std::string& text, std::string_view mark, const std::string& with) {
  auto at = text.find(mark);
  if (at == std::string::npos) throw std::runtime_error("the template has no " + std::string(mark));
  for (; at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: tesmira-site-gen TEMPLATE OUT_DIR TEXTS_CS TEXTS_EN CATALOG_CS\n";
    return 2;
  }
  try {
    const std::filesystem::path out_dir = argv[2];
    std::filesystem::create_directories(out_dir);
    std::string page = Read(argv[1]);
    Replace(page, "@TITLE@", Escape(Utf8(layout::kCaption)));
    Replace(page, "@CONTROLS@", Controls());
    Replace(page, "@INTERVAL@", std::to_string(MarqueeInterval()));
    Replace(page, "@CREDIT@", Escape(Utf8(kCreditLine)));
    Replace(page, "@CREDIT_LEFT@",
            std::to_string(CreditCellAt(0, layout::kWidth, layout::kHeight).left));
    Replace(page, "@CREDIT_CELL@", std::to_string(kCreditCellWidth));
    Replace(page, "@CREDIT_SHADES@", std::to_string(kCreditShades));
    Replace(page, "@INTRODUCTION@", Utf8(layout::kIntroductionFile));
    Replace(page, "@PLACEHOLDER@", Escape(Utf8(layout::kExplanationPlaceholder)));
    Replace(page, "@WORDS@", Escape(PageWordsJson(argv[5])));
    std::ofstream(out_dir / "index.html", std::ios::binary) << page;
    std::ofstream(out_dir / "layout.css", std::ios::binary) << LayoutCss();
    std::ofstream(out_dir / "builtin-texts.js", std::ios::binary)
        << "// The shipped texts, for a page opened from its folder.\nvar TesmiraBuiltinTexts = "
           "{\"cs\": "
        << TextSet(argv[3]) << ",\n\"en\": " << TextSet(argv[4]) << "};\n";
    // The worker that keeps the site for offline use needs only the names.
    std::ofstream(out_dir / "text-names.js", std::ios::binary)
        << "// The shipped texts' names, for the worker that keeps the site.\nvar TesmiraTextNames "
           "= {\"cs\": "
        << TextNames(argv[3]) << ", \"en\": " << TextNames(argv[4]) << "};\n";
  } catch (const std::exception& e) {
    std::cerr << "tesmira-site-gen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
