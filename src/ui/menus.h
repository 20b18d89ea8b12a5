// The configuration menus of "Tunes": the take-off type, the sensor of each role, the
// regulating sensor and the pin of each output role. One function per menu item; item
// arrays take the item's index (from 1).
#pragma once

namespace column {

struct Controller;

// "Тип отбора". Not saved; the cycle acts on the new type from its next tick.
void click_liquid(Controller& c);  // "Жидклсть"
void click_par(Controller& c);     // "Пар"
void click_SHIM(Controller& c);    // "Широтно-импульсное управление"

// "Расположение датчиков", items 1..5. da and na keep exactly one ticked and save; kub and
// kul untick on a second click, save and run the start-up sequence again.
void click_da(Controller& c, int i);
void click_na(Controller& c, int i);
void click_kub(Controller& c, int i);
void click_kul(Controller& c, int i);

// "Управлять :", items 1..3: sets the activity of the dephlegmator and packing rows, saves.
void click_opstop(Controller& c, int i);

// "Состояния LPT", items 1..8 ("Ножку № 2" .. "Ножку № 9"): at most one ticked, a second
// click unticks; saves and runs the start-up sequence again. puls also drops its item's pin.
void click_ps(Controller& c, int k);
void click_pf(Controller& c, int k);
void click_ss(Controller& c, int k);
void click_lu(Controller& c, int k);
void click_ld(Controller& c, int k);
void click_zm(Controller& c, int k);
void click_puls(Controller& c, int k);

}  // namespace column
