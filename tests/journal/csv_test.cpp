// Reading RFC 4180 CSV in pieces, as a growing file comes in, and quoting fields for it.
#include "journal/csv.h"

#include <gtest/gtest.h>

namespace column {
namespace {

TEST(Csv, FieldsAreQuotedWhenTheyMustBe) {
  const struct {
    const char* text;
    bool always;
    const char* written;
  } cases[] = {
      {"88.5", false, "88.5"},
      {"88,5", false, "\"88,5\""},
      {"a\"b", false, "\"a\"\"b\""},
      {"line\r\nnext", false, "\"line\r\nnext\""},
      {"", true, "\"\""},
      {"plain", true, "\"plain\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text, c.always), c.written) << c.text;
}

const char* const kText =
    "a,b,News\r\n"
    "1,\"88,5\",\"two\r\nlines\"\r\n"
    "2,\"say \"\"hi\"\"\",\"\"\r\n"
    "3,,\"\r\"\r\n";

const std::vector<CsvRecord> kRecords = {
    {"a", "b", "News"}, {"1", "88,5", "two\r\nlines"}, {"2", "say \"hi\"", ""}, {"3", "", "\r"}};

TEST(Csv, AWholeTextAndTheSameTextInPiecesGiveTheSameRecords) {
  EXPECT_EQ(parse_csv(kText), kRecords);
  const std::string text = kText;
  // Cut in two at every byte, and fed byte by byte.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    CsvReader reader;
    std::vector<CsvRecord> got = reader.feed(std::string_view(text).substr(0, cut));
    for (CsvRecord& r : reader.feed(std::string_view(text).substr(cut))) got.push_back(r);
    EXPECT_EQ(got, kRecords) << "cut at " << cut;
    EXPECT_EQ(reader.pending(), 0u);
  }
  CsvReader bytewise;
  std::vector<CsvRecord> got;
  for (char ch : text)
    for (CsvRecord& r : bytewise.feed(std::string_view(&ch, 1))) got.push_back(r);
  EXPECT_EQ(got, kRecords);
}

TEST(Csv, AnUnfinishedLastRecordIsLeftOut) {
  for (const char* tail : {"4,\"open quote\r\n", "4,no line end", "4,x\r"}) {
    const std::string text = std::string(kText) + tail;
    EXPECT_EQ(parse_csv(text), kRecords) << tail;
    CsvReader reader;
    EXPECT_EQ(reader.feed(text), kRecords);
    EXPECT_GT(reader.pending(), 0u);
  }
}

}  // namespace
}  // namespace column
