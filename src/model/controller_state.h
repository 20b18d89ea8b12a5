// ControllerState: the one record of every setting and run-time value. Each field is named
// after the window control that shows it. Numeric settings the window holds as text stay
// text and are converted at each use; nothing keeps a parsed copy.
#pragma once

#include <cstdint>
#include <string>

#include "model/indexed.h"

namespace column {

struct Controller;

// The scroll bars whose change has a reaction.
enum class BarKind { V, Interval, dopusk, hot, manual_otb };

// A vertical scroll bar: a 16-bit position within its range. Only assign_bar writes it,
// refusing values outside the range and running the bar's change reaction on a change.
class ScrollBar {
 public:
  ScrollBar(BarKind kind, int index, std::int16_t min, std::int16_t max, std::int16_t initial)
      : kind_(kind), index_(index), min_(min), max_(max), value_(initial) {}
  std::int16_t value() const { return value_; }
  std::int16_t min() const { return min_; }
  std::int16_t max() const { return max_; }
  BarKind kind() const { return kind_; }
  int index() const { return index_; }

 private:
  friend void assign_bar(Controller& c, ScrollBar& bar, long long value);
  BarKind kind_;
  int index_;
  std::int16_t min_, max_;
  std::int16_t value_;
};

// A check box state: 0 clear, 1 ticked.
using CheckBox = std::int16_t;

template <typename T, std::size_t N>
using Array1 = Indexed<T, N, 1>;
template <typename T, std::size_t N>
using Array0 = Indexed<T, N, 0>;

struct ControllerState {
  // Paths.
  Array1<std::string, 1> LogPath{"C:\\Program Files\\Temp. Keeper\\Logs\\keeper.log"};
  std::string Path = "C:\\Program Files\\Temp. Keeper\\TempKeeper.exe";

  // Menu choices.
  Array1<bool, 3> opstop = with_ticked<3>(3);
  Array1<bool, 8> ps, pf, ss, lu, ld, zm, puls;
  Array1<bool, 5> da = with_ticked<5>(1);
  Array1<bool, 5> na = with_ticked<5>(2);
  Array1<bool, 5> kub, kul;
  bool liquid = true, par = false, SHIM = false;  // take-off type
  bool Start = false, stp = false, Auto = false;  // work mode

  // Thresholds and the main panel.
  Array1<ScrollBar, 5> V = thresholds();
  Array1<std::string, 5> T2{"55"};
  Array1<std::string, 4> T{"55"};
  ScrollBar Interval{BarKind::Interval, 0, 1, 60, 2};
  std::string Inter = "2";
  ScrollBar dopusk{BarKind::dopusk, 0, 0, 1000, 1};
  std::string dopusk1;
  ScrollBar manual_otb{BarKind::manual_otb, 0, 0, 100, 0};
  std::string manual_otb_1;
  CheckBox manual_otb_Ch = 0;
  CheckBox manual_temp_CH = 0;
  std::string News = "Режим работы не выбран\r\n";
  Array0<std::string, 8> pin{"0"};

  // The Parameters panel.
  std::string peregrev_def = "60";
  std::string voda_vkl_def = "1000";
  std::string step_up = "1000";
  std::string step_d = "4000";
  ScrollBar hot{BarKind::hot, 0, 200, 1000, 990};
  std::string hot1;
  CheckBox Ch_log = 1;
  std::string time_error_def = "5";
  CheckBox Ch_pulse = 1;
  std::string pulse_time = "1000";
  std::string lift_up_def = "4";
  std::string lift_down_def = "1";
  std::string lift_speed = "1000";
  CheckBox wait_ch = 1;
  std::string wait_def = "10";
  std::string net_vodi_def = "60";
  CheckBox sound_ch = 1;
  std::string time3_def = "2000";

  // Run-time values of the control cycle (the service panel).
  std::string time3 = "2000";
  std::string time3_S;
  std::string peregrev = "60";
  std::string voda_vkl = "1000";
  std::string stab_temp = "0";
  std::string Klapan_status;
  std::string time_log1;
  std::string time_log2;
  std::string time_error;
  std::string net_vodi;
  std::string wait;
  std::string otb = "0";

  // Values the window keeps in spare places of its controls.
  bool load_done = false;
  bool restart_done = false;
  std::string stop_reason = "1";
  // Where the operator's stop came from: empty for the window, "web" for the web page. Cleared
  // at every start, so that it never outlives the stop it belongs to.
  std::string stop_from;
  int driver_state = 1;  // 1 first driver, 2 second driver, 3 none
  int delay_left = 0;    // whole minutes of the vapour delay after Timer3's current interval

  // Row activity of the four sensor roles, and the two check boxes that carry logic.
  Array1<bool, 4> row_on{true};
  bool manual_otb_Ch_enabled = false;
  bool manual_temp_CH_enabled = false;

 private:
  template <std::size_t N>
  static Array1<bool, N> with_ticked(int i) {
    Array1<bool, N> a;
    a[i] = true;
    return a;
  }
  static Array1<ScrollBar, 5> thresholds();
};

}  // namespace column
