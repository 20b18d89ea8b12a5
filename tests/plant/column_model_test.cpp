#include "plant/column_model.h"

#include <gtest/gtest.h>

#include "estimates/ethanol_water.h"

namespace column {
namespace {

// A small charge boils within minutes, so a test reaches the steady column quickly.
PlantParams small_column() {
  PlantParams p;
  p.tank_l = 4;
  return p;
}

StepInputs closed() { return StepInputs{0, 0, 0}; }
// The valve open with the lift at the bottom.
StepInputs wide_open() { return StepInputs{1, 0, 0}; }

void run(ColumnModel& m, int seconds, const StepInputs& in) {
  for (int i = 0; i < seconds; ++i) m.step(1.0, in);
}

// Heats until the tank boils and the packing has settled at total reflux.
void settle(ColumnModel& m, const StepInputs& in) {
  for (int i = 0; i < 4 * 3600 && !m.boiling(); ++i) m.step(1.0, in);
  ASSERT_TRUE(m.boiling());
  run(m, 600, in);
}

TEST(ColumnProfile, TotalRefluxReachesTheAzeotropeAndNoRefluxEnrichesNothing) {
  for (double still_x : {0.01, 0.05, 0.17}) {
    const ColumnProfile total = column_profile(still_x, 1.0, 20, 15);
    EXPECT_GT(total.top_x, 0.88) << still_x;
    EXPECT_LT(total.top_c, 78.3) << still_x;
    EXPECT_LT(total.packing_c, 78.6) << still_x;

    const ColumnProfile none = column_profile(still_x, 0.0, 20, 15);
    EXPECT_NEAR(none.top_x, vapour_fraction(still_x), 1e-6) << still_x;
    EXPECT_NEAR(none.top_c, boiling_point(still_x), 1e-3) << still_x;
    EXPECT_NEAR(none.packing_c, boiling_point(still_x), 1e-3) << still_x;
  }
}

TEST(ColumnProfile, LessRefluxOrAPoorerStillWarmsThePacking) {
  for (double still_x : {0.01, 0.05, 0.17}) {
    double previous = 0;
    for (double reflux = 1.0; reflux >= 0; reflux -= 0.05) {
      const ColumnProfile p = column_profile(still_x, reflux, 20, 15);
      EXPECT_GE(p.packing_c, previous - 1e-6) << still_x << " " << reflux;
      previous = p.packing_c;
    }
  }
  // At a reflux a rich tank still holds, a poor one no longer does.
  EXPECT_LT(column_profile(0.17, 0.8, 20, 15).packing_c, 78.6);
  EXPECT_GT(column_profile(0.01, 0.8, 20, 15).packing_c, 90.0);
}

TEST(ColumnProfile, TheLastAnswerOnlySpeedsTheSearch) {
  // However near or far the last answer lies (or wherever it lies outside the column's range),
  // the profile is the one found without it.
  for (double still_x : {0.01, 0.05, 0.17, 0.5}) {
    for (double reflux : {1.0, 0.9, 0.7, 0.3, 0.0}) {
      const ColumnProfile alone = column_profile(still_x, reflux, 20, 15);
      // The top plate's liquid is the one in equilibrium with the top vapour.
      EXPECT_NEAR(alone.top_c, boiling_point(liquid_fraction(alone.top_x)), 1e-6);
      for (double off : {0.0, 1e-9, -1e-6, 3e-4, -0.01, 0.2, -0.6, 2.0}) {
        const ColumnProfile guided = column_profile(still_x, reflux, 20, 15, alone.top_x + off);
        EXPECT_NEAR(guided.top_x, alone.top_x, 2e-9) << still_x << " " << reflux << " " << off;
        EXPECT_NEAR(guided.packing_c, alone.packing_c, 1e-5)
            << still_x << " " << reflux << " " << off;
        EXPECT_NEAR(guided.top_c, alone.top_c, 1e-6) << still_x << " " << reflux << " " << off;
      }
    }
  }
}

TEST(ColumnModel, TankHeatsToTheBoilingPointOfItsCharge) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  const double boil_c = boiling_point(mole_fraction_of_strength(40));
  double previous = m.tank_c();
  EXPECT_DOUBLE_EQ(previous, 20.0);
  int seconds = 0;
  while (!m.boiling() && seconds < 4 * 3600) {
    m.step(1.0, closed());
    ++seconds;
    EXPECT_GT(m.tank_c(), previous) << seconds;
    EXPECT_LE(m.tank_c(), boil_c + 1e-9) << seconds;
    previous = m.tank_c();
  }
  ASSERT_TRUE(m.boiling());
  // Heating 4 l from 20 °C to 84 °C on 2 kW less the losses takes a quarter of an hour or so.
  EXPECT_GT(seconds, 8 * 60);
  EXPECT_LT(seconds, 20 * 60);
  EXPECT_NEAR(m.tank_c(), boil_c, 1e-9);
  // Once boiling, it boils off at the heater's power divided by the latent heat.
  m.step(1.0, closed());
  const double net_w = 2000 - 2.5 * (boil_c - 20);
  EXPECT_NEAR(m.vapour_mol_s(), net_w / latent_heat(vapour_fraction(mole_fraction_of_strength(40))),
              1e-3);
  // With nothing taken the charge stays as it was.
  run(m, 600, closed());
  EXPECT_NEAR(m.tank_strength(), 40.0, 1e-9);
  EXPECT_DOUBLE_EQ(m.product_litres(), 0.0);
}

TEST(ColumnModel, TakingProductImpoverishesTheTankAndRaisesItsTemperature) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  settle(m, closed());
  const double start_c = m.tank_c();
  const double tank_l = m.tank_litres();
  StepInputs in{1, 25, 0};  // open, 0.5 l/h through the head left at 25 cm
  run(m, 2 * 3600, in);
  EXPECT_NEAR(m.product_litres(), 1.0, 0.05);
  EXPECT_GT(m.product_strength(), 90.0);
  EXPECT_LT(m.tank_strength(), 40.0);
  EXPECT_GT(m.tank_c(), start_c + 1.0);
  EXPECT_LT(m.tank_c(), 100.0);
  // What left the tank is what was taken.
  EXPECT_NEAR(tank_l - m.tank_litres(), m.product_litres(), 0.01);
}

TEST(ColumnModel, OpeningTheTakeOffRaisesThePackingTemperatureWithinMinutes) {
  PlantParams p = small_column();
  p.flow_l_per_h_per_cm = 0.3;  // 9 l/h wide open: more than the column can separate
  ColumnModel held(p, TakeOffType::liquid);
  settle(held, closed());
  ColumnModel opened = held;
  EXPECT_LT(held.packing_c(), 78.6);

  run(held, 5, closed());
  run(opened, 5, wide_open());
  const double early = opened.packing_c() - held.packing_c();
  run(held, 295, closed());
  run(opened, 295, wide_open());
  const double late = opened.packing_c() - held.packing_c();
  EXPECT_GT(late, 3.0);
  // The packing follows with a time constant of tens of seconds, not at once.
  EXPECT_LT(early, 0.3 * late);
  EXPECT_GT(opened.product_mol_s(), 0);
  EXPECT_LT(opened.reflux_share(), held.reflux_share());

  // Closing it again brings the packing back down.
  run(opened, 600, closed());
  EXPECT_LT(opened.packing_c(), 78.6);
}

TEST(ColumnModel, LiftDownTakesMoreThanLiftUp) {
  ColumnModel high(small_column(), TakeOffType::liquid);
  settle(high, closed());
  ColumnModel low = high;
  run(high, 60, StepInputs{1, 25, 0});
  run(low, 60, StepInputs{1, 5, 0});
  EXPECT_GT(low.product_mol_s(), 3 * high.product_mol_s());
}

TEST(ColumnModel, VapourTakeOffCoolingRaisesTheRefluxAndLowersTheTemperatures) {
  ColumnModel little(small_column(), TakeOffType::vapour);
  settle(little, StepInputs{1, 0, 0});
  ColumnModel much = little;
  run(little, 600, StepInputs{0.1, 0, 0});
  run(much, 600, StepInputs{0.6, 0, 0});
  EXPECT_GT(much.reflux_share(), little.reflux_share());
  EXPECT_LT(much.product_mol_s(), little.product_mol_s());
  EXPECT_LT(much.packing_c(), little.packing_c() - 1.0);
  EXPECT_LE(much.dephlegmator_c(), little.dephlegmator_c());
  // The dephlegmator held open condenses everything: nothing is taken.
  run(much, 600, StepInputs{1, 0, 0});
  EXPECT_DOUBLE_EQ(much.product_mol_s(), 0.0);
}

TEST(ColumnModel, VapourTakeOffWithoutWaterCoolsNothing) {
  ColumnModel m(small_column(), TakeOffType::vapour);
  settle(m, StepInputs{1, 0, 0});
  m.water = false;
  run(m, 600, StepInputs{1, 0, 0});
  EXPECT_LT(m.reflux_share(), 0.2);
  EXPECT_GT(m.packing_c(), 80.0);
}

TEST(ColumnModel, OutletCoolsWithCoolingAndWaterAndHeatsWithoutEither) {
  ColumnModel cooled(small_column(), TakeOffType::liquid);
  settle(cooled, StepInputs{0, 0, 1});
  EXPECT_LT(cooled.outlet_c(), 13.0);  // the water is at 12 °C

  ColumnModel off = cooled;
  run(off, 300, StepInputs{0, 0, 0});
  EXPECT_GT(off.outlet_c(), 70.0);
  EXPECT_LE(off.outlet_c(), off.dephlegmator_c() + 1e-9);

  ColumnModel dry = cooled;
  dry.water = false;
  run(dry, 300, StepInputs{0, 0, 1});
  EXPECT_GT(dry.outlet_c(), 70.0);
  run(cooled, 300, StepInputs{0, 0, 1});
  EXPECT_LT(cooled.outlet_c(), 13.0);
}

TEST(ColumnModel, LiquidTakeOffWithoutWaterLetsTheColumnRunHot) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  settle(m, closed());
  m.water = false;
  run(m, 600, wide_open());
  // Only what the column condenses itself comes back, and little of it can be taken.
  EXPECT_LT(m.reflux_share(), 0.1);
  EXPECT_GT(m.packing_c(), 80.0);
}

TEST(ColumnModel, AFailedHeaterStopsTheBoilingAndTheTankCools) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  settle(m, closed());
  const double boiling_c = m.tank_c();
  m.heater = false;
  run(m, 600, closed());
  EXPECT_FALSE(m.boiling());
  EXPECT_LT(m.tank_c(), boiling_c - 0.5);
  EXPECT_LT(m.packing_c(), 78.0);
}

TEST(ColumnModel, ProductFlowsOnlyOnceTheVapourHasWarmedTheColumnUpToTheDephlegmator) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  int seconds = 0;
  for (; !m.boiling() && seconds < 4 * 3600; ++seconds) m.step(1.0, wide_open());
  ASSERT_TRUE(m.boiling());
  const int boiled_at = seconds;
  double front = m.vapour_front();
  bool packing_warm_first = false;
  for (; !m.vapour_at_top() && seconds < boiled_at + 3600; ++seconds) {
    m.step(1.0, wide_open());
    EXPECT_GE(m.vapour_front(), front) << seconds;
    front = m.vapour_front();
    if (m.vapour_at_top()) break;
    // The valve stands open, but nothing has condensed at the top to run out through it.
    EXPECT_DOUBLE_EQ(m.product_litres(), 0.0) << seconds;
    EXPECT_LT(m.dephlegmator_c(), 20.5) << seconds;
    if (m.packing_c() > 70) packing_warm_first = true;
  }
  ASSERT_TRUE(m.vapour_at_top());
  EXPECT_TRUE(packing_warm_first);
  // A cold column of 4 kJ/K takes a minute or two of the heater's vapour.
  EXPECT_GT(seconds - boiled_at, 60);
  EXPECT_LT(seconds - boiled_at, 300);
  // The vapour that arrives heats the head within seconds, and the product starts.
  run(m, 30, wide_open());
  EXPECT_GT(m.dephlegmator_c(), 77.0);
  EXPECT_GT(m.product_litres(), 0.0);
  EXPECT_GT(m.product_strength(), 90.0);
}

TEST(ColumnModel, TheSystemStopRelayCutsTheHeaterUnlessTheColumnIsWiredOtherwise) {
  struct Case {
    bool cuts;
    bool boils_on;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    PlantParams p = small_column();
    p.stop_cuts_heater = c.cuts;
    ColumnModel m(p, TakeOffType::liquid);
    settle(m, closed());
    const double boiling_c = m.tank_c();
    // The stop switches the coil cooling off: only a column still boiling heats the outlet.
    StepInputs stopped = closed();
    stopped.system_stop = 1;
    run(m, 600, stopped);
    EXPECT_EQ(m.boiling(), c.boils_on) << c.cuts;
    if (c.boils_on) {
      EXPECT_NEAR(m.tank_c(), boiling_c, 0.5);
      EXPECT_GT(m.outlet_c(), 70.0);
    } else {
      EXPECT_LT(m.tank_c(), boiling_c - 0.5);
      EXPECT_LT(m.dephlegmator_c(), 78.0);
      EXPECT_LT(m.outlet_c(), 21.0);
    }
  }
  // Half a step with the relay on gives half the heater's power.
  PlantParams p = small_column();
  ColumnModel full(p, TakeOffType::liquid), half(p, TakeOffType::liquid);
  StepInputs part = closed();
  part.system_stop = 0.5;
  full.step(1.0, closed());
  half.step(1.0, part);
  EXPECT_NEAR(half.tank_c() - 20, 0.5 * (full.tank_c() - 20), 1e-9);
}

TEST(ColumnModel, AColumnThatCooledWithoutVapourWarmsUpAgainBeforeItGivesProduct) {
  ColumnModel m(small_column(), TakeOffType::liquid);
  settle(m, closed());
  ASSERT_TRUE(m.vapour_at_top());
  m.heater = false;
  run(m, 1800, closed());
  EXPECT_LT(m.vapour_front(), 1.0);
  EXPECT_GT(m.vapour_front(), 0.0);  // half an hour leaves it partly warm
  m.heater = true;
  for (int i = 0; i < 4 * 3600 && !m.boiling(); ++i) m.step(1.0, wide_open());
  ASSERT_TRUE(m.boiling());
  const double before = m.product_litres();
  m.step(1.0, wide_open());
  EXPECT_FALSE(m.vapour_at_top());
  EXPECT_DOUBLE_EQ(m.product_litres(), before);
}

}  // namespace
}  // namespace column
