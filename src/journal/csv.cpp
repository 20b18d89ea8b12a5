/*
 * Writes single CSV fields and splits CSV text back into records. Reading carries no parser state
 * between calls: the reader keeps the raw bytes of an unfinished record and parses them again from
 * their start when more arrive, so bytes leave its buffer only as whole records.
 */
#include "journal/csv.h"

namespace column {

void append_csv_field(std::string& out, std::string_view text, bool quote) {
  // A true from the caller stands; otherwise a comma, quote, CR or LF decides.
  if (!quote) quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  // Each pass copies up to and including a quote, then adds its double: a"b gives a"" and then b.
  for (std::size_t from = 0;;) {
    const std::size_t q = text.find('"', from);
    if (q == std::string_view::npos) {
      out += text.substr(from);
      break;
    }
    out += text.substr(from, q + 1 - from);
    out += '"';
    from = q + 1;
  }
  out += '"';
}

std::string csv_field(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size() + 2);
  append_csv_field(out, text, quote);
  return out;
}

namespace {

// Parses the records of `text` that are finished; returns how many bytes they took.
std::size_t parse_finished(std::string_view text, std::vector<CsvRecord>& out) {
  std::size_t done = 0;
  CsvRecord record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch != '"') {
        field += ch;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (i + 1 == text.size()) {
        break;  // a closing quote or the first of a doubled one: the next piece tells
      } else {
        quoted = false;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      record.push_back(std::move(field));
      // A moved-from string has no promised content, so it is emptied before the next field.
      field.clear();
    } else if (ch == '\r' || ch == '\n') {
      if (ch == '\r') {
        if (i + 1 == text.size()) break;  // its LF may be in the next piece
        if (text[i + 1] == '\n') ++i;
      }
      record.push_back(std::move(field));
      field.clear();
      out.push_back(std::move(record));
      record.clear();
      // After CR LF, i stands on the LF: in "a\r\nb" it is 2, so done is 3 and b stays unfinished.
      done = i + 1;
    } else {
      field += ch;
    }
  }
  return done;
}

}  // namespace

std::vector<CsvRecord> CsvReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<CsvRecord> out;
  const std::size_t done = parse_finished(pending_, out);
  pending_.erase(0, done);
  return out;
}

std::vector<CsvRecord> parse_csv(std::string_view text) {
  std::vector<CsvRecord> out;
  parse_finished(text, out);
  return out;
}

}  // namespace column
