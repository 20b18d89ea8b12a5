// CSV as RFC 4180 has it: fields separated by commas, records ended by CR LF, a field with a
// comma, a quote or a line break quoted, its quotes doubled. The journal writes it; the trend
// window and the tests read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace column {

// A field as written: quoted when it must be, or always when `quote` says so.
std::string csv_field(std::string_view text, bool quote = false);
// The same field appended to `out` (a row built in a buffer kept from row to row).
void append_csv_field(std::string& out, std::string_view text, bool quote = false);

using CsvRecord = std::vector<std::string>;

// Reads a stream of CSV in pieces, as a file grows: only records ended by their line break
// come out; the unfinished rest waits for more (a writer killed inside a row leaves one there).
class CsvReader {
 public:
  // The records that `bytes` completes, in order.
  std::vector<CsvRecord> feed(std::string_view bytes);
  // Bytes of an unfinished record kept for the next feed.
  std::size_t pending() const { return pending_.size(); }

 private:
  std::string pending_;
};

// Every finished record of a whole text; an unfinished last one is left out.
std::vector<CsvRecord> parse_csv(std::string_view text);

}  // namespace column
