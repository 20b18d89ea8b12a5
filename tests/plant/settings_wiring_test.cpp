#include "plant/settings_wiring.h"

#include <gtest/gtest.h>

namespace column {
namespace {

using R = SensorRole;

TEST(SettingsWiring, PinMenusGiveTheRelaysPins) {
  ControllerState s;
  s.ps[1] = true;  // "Ножку № 2"
  s.zm[8] = true;  // "Ножку № 9"
  s.ld[3] = true;
  const Wiring w = wiring_of_settings(s);
  EXPECT_EQ(w.ps, 2);
  EXPECT_EQ(w.zm, 9);
  EXPECT_EQ(w.ld, 4);
  EXPECT_EQ(w.pf, 0);
  EXPECT_EQ(w.ss, 0);
}

TEST(SettingsWiring, SensorMenusGiveTheSensorsOfTheRoles) {
  ControllerState s;  // dephlegmator 1 and packing 2 from the start, tank and outlet none
  EXPECT_EQ(sensors_of_settings(s), (std::array<int, 4>{1, 2, 0, 0}));
  s.kub[5] = true;
  EXPECT_EQ(sensors_of_settings(s), (std::array<int, 4>{1, 2, 5, 0}));
}

TEST(SettingsWiring, EverySensorSitsSomewhereAndTwoRolesNeverShareOne) {
  struct Case {
    std::array<int, 4> wanted;
    std::array<R, kSensors> placed;
  } cases[] = {
      {{1, 2, 3, 4}, {R::dephlegmator, R::packing, R::tank, R::outlet, R::spare}},
      {{0, 0, 0, 0}, {R::dephlegmator, R::packing, R::tank, R::outlet, R::spare}},
      {{4, 3, 2, 1}, {R::outlet, R::tank, R::packing, R::dephlegmator, R::spare}},
      // The first role asking for a sensor gets it; the other goes to the first one free.
      {{1, 2, 1, 4}, {R::dephlegmator, R::packing, R::tank, R::outlet, R::spare}},
      {{5, 0, 0, 0}, {R::packing, R::tank, R::outlet, R::spare, R::dephlegmator}},
      {{1, 2, 5, 0}, {R::dephlegmator, R::packing, R::outlet, R::spare, R::tank}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_sensors(c.wanted), c.placed)
        << c.wanted[0] << c.wanted[1] << c.wanted[2] << c.wanted[3];
  }
}

TEST(SettingsWiring, TheColumnOfTheSettingsFile) {
  ControllerState s;
  s.ps[1] = true;
  s.kub[3] = true;
  s.kul[3] = true;  // a second role on the tank's sensor goes elsewhere
  s.lift_speed = "1500";
  s.LogPath[1] = "keeper.log";
  PlantConfig base;
  base.params.tank_l = 7;
  const PlantConfig c = config_of_settings(s, base);
  EXPECT_EQ(c.wiring.ps, 2);
  EXPECT_EQ(c.sensors,
            (std::array<R, kSensors>{R::dephlegmator, R::packing, R::tank, R::outlet, R::spare}));
  EXPECT_DOUBLE_EQ(c.params.lift_ms_per_cm, 1500);
  EXPECT_DOUBLE_EQ(c.params.tank_l, 7);
  EXPECT_EQ(c.log_path, "keeper.log");

  // A lift speed that is no number leaves the column's own.
  s.lift_speed = "fast";
  EXPECT_DOUBLE_EQ(config_of_settings(s, base).params.lift_ms_per_cm, 1000);
}

}  // namespace
}  // namespace column
