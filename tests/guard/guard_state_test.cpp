#include "guard/guard_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace column {
namespace {

TEST(GuardState, ActsOnlyWhileTheSystemRunsAndTheEndIsNotOrderly) {
  struct Case {
    const char* messages;  // one a line
    bool acts;
  } cases[] = {
      {"tell 9 6 1\n", true},
      {"tell 9 6 1\nbeat 1000\n", true},
      {"", false},                            // never told anything: nothing is running
      {"tell 9 6 0\n", false},                // stopped
      {"tell 9 6 1\ntell 6 6 0\n", false},    // stopped after running
      {"tell 9 6 1\nend\n", false},           // orderly exit while running
      {"tell 9 6 0\ntell 1 6 1\n", true},     // started again
      {"tell 9 6 1\ntell 9 6 x\n", true},     // a message it does not know changes nothing
      {"tell 9 6 1\ntell 9 6 0 0\n", true},
  };
  for (const Case& k : cases) {
    GuardState state;
    std::string messages = k.messages;
    for (std::size_t at = 0; (at = messages.find('\n')) != std::string::npos;) {
      state.take(messages.substr(0, at), 0);
      messages.erase(0, at + 1);
    }
    const std::optional<std::string> why = state.closed();
    EXPECT_EQ(why.has_value(), k.acts) << k.messages;
  }
  GuardState state;
  EXPECT_TRUE(state.take("tell 9 6 1", 0));
  EXPECT_FALSE(state.take("tell 256 6 1", 0));
  EXPECT_FALSE(state.take("beat 0", 0));
  EXPECT_EQ(state.written(), 9);
  EXPECT_EQ(state.stop_byte(), 6);
  EXPECT_EQ(state.closed(), "the controller ended while the system runs");
}

TEST(GuardState, ThreeMissedBeatsWhileRunningActOnceUntilTheNextBeat) {
  GuardState state;
  state.take("tell 9 6 1", 0);
  state.take("beat 1000", 0);
  EXPECT_EQ(state.deadline(), 3000 + GuardState::kSlackMs);
  state.take("beat 1000", 1000);
  EXPECT_EQ(state.expired(4000 + GuardState::kSlackMs - 1), std::nullopt);
  EXPECT_EQ(state.expired(4000 + GuardState::kSlackMs),
            "the control cycle has not run for 3250 ms (3 periods of 1000 ms) while the system "
            "runs");
  EXPECT_TRUE(state.acted());
  EXPECT_EQ(state.deadline(), std::nullopt);  // acted: no second write for the same silence
  EXPECT_EQ(state.expired(10000), std::nullopt);
  state.take("beat 2000", 11000);  // it runs again, with a longer period
  EXPECT_FALSE(state.acted());
  EXPECT_EQ(state.deadline(), 17000 + GuardState::kSlackMs);

  state.take("tell 6 6 0", 12000);  // stopped: no beats are due any more
  EXPECT_EQ(state.deadline(), std::nullopt);
  EXPECT_EQ(state.expired(100000), std::nullopt);
  state.take("tell 1 6 1", 200000);  // a new start counts its beats from now
  state.take("beat 1000", 200000);
  EXPECT_EQ(state.deadline(), 203000 + GuardState::kSlackMs);
  state.take("end", 200500);
  EXPECT_EQ(state.deadline(), std::nullopt);
}

}  // namespace
}  // namespace column
