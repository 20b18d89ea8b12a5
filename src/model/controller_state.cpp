/*
 * Builds the five scroll bars of V, each ranging from 200 to 1000; bar 2 starts at 770, the others
 * at 880.
 */
#include "model/controller_state.h"

namespace column {

Array1<ScrollBar, 5> ControllerState::thresholds() {
  auto bar = [](int i, std::int16_t initial) {
    return ScrollBar(BarKind::V, i, 200, 1000, initial);
  };
  return Array1<ScrollBar, 5>(
      std::array<ScrollBar, 5>{bar(1, 880), bar(2, 770), bar(3, 880), bar(4, 880), bar(5, 880)});
}

}  // namespace column
