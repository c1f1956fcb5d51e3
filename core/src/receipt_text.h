#pragma once

// The lines of a printed receipt, laid out for a roll that holds a fixed number of characters a
// line. Every piece is made printer-safe (one byte a character) before it is measured, so the
// columns come out as the printer counts them.

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::receipt_text {

// `text` broken into lines of at most `width` characters at blanks; a word longer than a line is
// cut. Lines after the first start with `indent` blanks. The text's own line breaks are kept.
std::vector<std::string> wrap(std::string_view text, std::size_t width, std::size_t indent = 0);

class Lines {
 public:
  explicit Lines(std::size_t width) : width_(width) {}

  std::size_t width() const { return width_; }

  // A text wrapped to the width (an empty text is one empty line).
  void add(std::string_view text);
  // A row of hyphens across the roll.
  void separator();
  // `label` at the left and `amount` at the right edge; when both do not fit on one line the
  // label is wrapped and the amount goes right-aligned on a line of its own.
  void amount(std::string_view label, std::string_view amount);
  // A sold line: "<quantity> x <name>" wrapped with the name's later lines under the name, and
  // the amount right-aligned on its last line (or on a line of its own when it does not fit).
  void item(std::string_view quantity, std::string_view name, std::string_view amount);

  // The receipt so far, one line feed after every line.
  const std::string& text() const { return text_; }

 private:
  void line(std::string_view text);
  void rightAligned(std::string_view left, std::string_view right);
  // The wrapped `pieces` with the amount right-aligned on the last one, or under it.
  void withAmount(std::vector<std::string> pieces, const std::string& amountText);

  std::size_t width_;
  std::string text_;
};

// "2027-01-04T14:32:05.123+01:00" -> "2027-01-04 14:32": the shop's local time as the server
// wrote it, to the minute. A text of another form is returned unchanged.
std::string localMinute(std::string_view iso);

}  // namespace orvanta::receipt_text
