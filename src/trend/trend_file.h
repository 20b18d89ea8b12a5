// A journal or a trace read into trend data, and followed while it grows: once a second the
// bytes added since are read and their finished rows added; a file begun anew is read from its
// start again.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

#include "journal/csv.h"
#include "journal/trend_data.h"

namespace column {

class TrendFile {
 public:
  TrendFile(std::string path, TrendData& data);

  // Reads what was added; returns the error text, or an empty one.
  std::string read_more();
  // From now on, read_more once a second.
  void follow();

 private:
  std::string path_;
  TrendData& data_;
  CsvReader reader_;
  std::int64_t offset_ = 0;
  QTimer timer_;
};

}  // namespace column
