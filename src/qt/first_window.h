// The moment the program's first window is on the screen, for the start benchmark
// (bench/start_bench.cpp). With COLUMN_FIRST_WINDOW_EXIT=1 in the environment, the program
// prints "first window <ns>" (the monotonic clock) on its standard output once its first window
// has been exposed and painted, and then quits as if the window were closed. Without it, nothing
// happens. It only ever ends the program early, so it needs no guarding.
#pragma once

namespace column {

// Call once the QApplication exists and before the first window shows.
void report_first_window();

}  // namespace column
