/*
 * Each pass opens the file again, reads from the saved offset to the end and feeds the bytes to a
 * reader kept between passes, so a row cut off by one read can be finished by the next.
 */
#include "trend/trend_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace column {

TrendFile::TrendFile(std::string path, TrendData& data) : path_(std::move(path)), data_(data) {
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, [this] { read_more(); });
}

void TrendFile::follow() { timer_.start(); }

std::string TrendFile::read_more() {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the regular-file check
  // rejects it.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  if (st.st_size < offset_) {  // begun anew
    data_.clear();
    reader_ = CsvReader();
    offset_ = 0;
  }
  char buffer[1 << 16];
  std::string error;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset_);
    if (n < 0) {
      error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    offset_ += n;
    for (const CsvRecord& record :
         reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n))))
      data_.add_record(record);
  }
  ::close(fd);
  return error;
}

}  // namespace column
