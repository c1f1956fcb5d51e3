#include "receipt_text.h"

#include "orvanta/receipt_escpos.h"

#include <cctype>

namespace orvanta::receipt_text {

namespace {

// Appends the lines of one paragraph; every line but the text's very first carries the indent.
void wrapParagraph(std::string_view text, std::size_t width, std::size_t indent,
                   std::vector<std::string>& out) {
  if (width == 0) width = 1;
  if (indent >= width) indent = 0;
  auto room = [&] { return out.empty() ? width : width - indent; };
  auto push = [&](const std::string& line) {
    out.push_back(out.empty() ? line : std::string(indent, ' ') + line);
  };
  std::string current;
  bool pushed = false;
  std::size_t i = 0;
  while (true) {
    const std::size_t blank = text.find(' ', i);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    std::string_view word = text.substr(i, end - i);
    if (!current.empty() && current.size() + 1 + word.size() <= room()) {
      current += ' ';
      current += word;
    } else if (current.empty() && word.size() <= room()) {
      current = word;
    } else {
      // A word longer than a whole line is cut into pieces that fill lines, starting on this one.
      if (!current.empty() && word.size() > width - indent && current.size() + 1 < room()) {
        const std::size_t fill = room() - current.size() - 1;
        current += ' ';
        current += word.substr(0, fill);
        word.remove_prefix(fill);
      }
      if (!current.empty()) {
        push(current);
        pushed = true;
      }
      while (word.size() > room()) {
        push(std::string(word.substr(0, room())));
        pushed = true;
        word.remove_prefix(room());
      }
      current = word;
    }
    if (blank == std::string_view::npos) break;
    i = blank + 1;
  }
  if (!current.empty() || !pushed) push(current);
}

}  // namespace

std::vector<std::string> wrap(std::string_view text, std::size_t width, std::size_t indent) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    wrapParagraph(paragraph, width, indent, out);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

void Lines::line(std::string_view text) {
  text_ += text;
  text_ += '\n';
}

void Lines::add(std::string_view text) {
  for (const std::string& piece : wrap(_toPrinterSafeBytes(text), width_)) line(piece);
}

void Lines::separator() {
  line(std::string(width_, '-'));
}

void Lines::rightAligned(std::string_view left, std::string_view right) {
  std::string row(left);
  row += std::string(width_ - left.size() - right.size(), ' ');
  row += right;
  line(row);
}

void Lines::withAmount(std::vector<std::string> pieces, const std::string& amountText) {
  const std::string last = pieces.back();
  pieces.pop_back();
  for (const std::string& piece : pieces) line(piece);
  if (last.size() + 1 + amountText.size() <= width_) {
    rightAligned(last, amountText);
    return;
  }
  line(last);
  if (amountText.size() >= width_) {
    line(amountText);
  } else {
    rightAligned("", amountText);
  }
}

void Lines::amount(std::string_view label, std::string_view amountText) {
  withAmount(wrap(_toPrinterSafeBytes(label), width_), _toPrinterSafeBytes(amountText));
}

void Lines::item(std::string_view quantity, std::string_view name, std::string_view amountText) {
  const std::string prefix = _toPrinterSafeBytes(quantity) + " x ";
  // The name's later lines start under its first letter, unless the quantity takes half the roll.
  const std::size_t indent = prefix.size() <= width_ / 2 ? prefix.size() : 2;
  withAmount(wrap(prefix + _toPrinterSafeBytes(name), width_, indent),
             _toPrinterSafeBytes(amountText));
}

std::string localMinute(std::string_view iso) {
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (std::isdigit(static_cast<unsigned char>(iso[i])) == 0) return false;
    }
    return true;
  };
  if (iso.size() < 16 || !digits(0, 4) || iso[4] != '-' || !digits(5, 2) || iso[7] != '-' ||
      !digits(8, 2) || (iso[10] != 'T' && iso[10] != ' ') || !digits(11, 2) || iso[13] != ':' ||
      !digits(14, 2)) {
    return std::string(iso);
  }
  return std::string(iso.substr(0, 10)) + ' ' + std::string(iso.substr(11, 5));
}

}  // namespace orvanta::receipt_text
