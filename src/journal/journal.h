// The run journal: an observer that appends one row to a CSV file of the run from the system's
// start to its stop: a row at the start, one after every tick of the cycle, one for each of the
// operator's notes, and a last one at the stop with its reason (journal/journal_row.h has the
// columns).
//
// The observer only makes the row, in a buffer it keeps (no allocation once it has grown); a
// writer thread of the journal's own appends it, from a bounded queue, so that a journal on
// storage that hangs holds up no event. While a run goes on the writer looks for rows ten times
// a second and the event never wakes it (a wake-up is a system call in the event); the start
// and the stop wake it at once. Rows go in in the order of their events, those waiting together
// with one write(2) to a file opened for appending, so that a controller killed at any instant
// leaves every earlier row whole. A row that does not fit (a
// full disk) is taken back, so the file holds whole rows only. A journal that cannot be written
// never disturbs control: the failure is told once through `notice`, and each later row tries
// again; the first one that goes in tells `notice` an empty text. When the writer falls so far
// behind that the queue is full, the oldest waiting row is lost: that is told once, and the
// count of rows lost is told when rows go in again.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "journal/journal_row.h"
#include "model/observers.h"

namespace column {

// A wall-clock time as the journal writes it ("2026-12-22 14:05:31.250"), in a buffer of its
// own, so that stamping a row allocates nothing.
struct WallTime {
  char text[40] = {};
  std::size_t size = 0;

  static WallTime of(std::string_view text);
  std::string_view view() const { return {text, size}; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const WallTime& a, std::string_view b) { return a.view() == b; }
};

struct JournalConfig {
  // The file of a run that starts now (its folder is made when missing).
  std::function<std::string()> new_file;
  // The wall_time column.
  std::function<WallTime()> wall_time;
  // The failure text, once, when rows stop going in; an empty text when they go in again.
  std::function<void(const std::string&)> notice;
  // Columns of the host's own, after the journal's, and their values at a row.
  std::vector<std::string> extra_heads;
  std::function<std::vector<std::string>()> extra_values;
  // The most rows that wait for the writer; when one more comes, the oldest waiting is lost.
  std::size_t queue_rows = 1000;
  // Rows written at once on the event's own thread: the hosts in virtual time, where the files
  // are local and a run must write the same rows whatever the threads do.
  bool write_in_event = false;
  // The estimates' fields at a row (Estimates::journal_fields); empty fields without.
  std::function<std::array<std::string, 3>()> estimates;
};

class Journal {
 public:
  explicit Journal(JournalConfig config);
  // Waits a little (kCloseWait) for the rows still queued; a writer caught in storage that
  // hangs is left to finish on its own.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // The observer: register it with `c.observers.add(journal.observer())`. `notice` is called
  // from it, on the event's thread.
  Observers::Observer observer() {
    return [this](const EventView& v) { observe(v); };
  }
  void observe(const EventView& v);

  // The file of the current or last run, once the writer has named it; empty before.
  std::string path() const;
  bool running() const { return running_; }
  // The text of the failure that keeps rows out, empty while they go in.
  std::string failure() const;
  std::int64_t rows_written() const;
  // Rows lost from a full queue since the journal was made.
  std::int64_t rows_lost() const;
  // Waits until every row handed over is written (or failed); false when `timeout` passed first.
  bool flush(std::chrono::milliseconds timeout);

  static constexpr std::chrono::milliseconds kCloseWait{2000};

 private:
  struct Writer;
  void hand_over(const EventView& v, RowEvent event);
  void tell_notices();

  JournalConfig config_;
  bool running_ = false;
  std::uint64_t run_ = 0;  // the number of the current run, from 1
  std::shared_ptr<const std::string> header_;
  std::string row_;  // the row being made, its capacity kept from row to row
  std::shared_ptr<Writer> writer_;
  std::thread thread_;
};

// Appends `header` (when the file is empty) and `row` with one write, making the file's folder
// when missing; a short write is taken back. Never blocks on a FIFO. Returns the error text, or
// an empty one when the row went in.
std::string append_row(const std::string& path, std::string_view header, std::string_view rows);

// The local wall clock: "2026-12-22 14:05:31.250".
WallTime local_wall_time();
// The local time of `t`. localtime_r reads the zone once, where localtime() stats
// /etc/localtime at every call.
std::tm local_time_of(std::time_t t);
// "journal/2026-12-22_14-05-31.csv" under `folder` for the local time now; "_2", "_3" ... added
// when a file of that name is there already.
std::string new_journal_file(const std::string& folder);

// A wall clock of a run in virtual time (column-sim): `ms` after midnight of 2000-01-01, so that
// the same run always writes the same rows: "2000-01-01 08:00:12.000".
WallTime virtual_wall_time(std::int64_t ms);

}  // namespace column
