/*
 * Turns the names of a control table into text for a reader: a listing of the rows, and
 * suggestions for a name that was not found. Both take their captions from caption_of, which
 * searches constant tables in a fixed order: the menu arrays, the rows of V and T2, the rows of T,
 * then the single captions. Those tables are tied to the control table by the spelling of a name
 * alone, so a name without an entry is still listed or suggested, just without a caption. Nothing
 * is kept between calls.
 */
#include "script/names.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <vector>

namespace column {

namespace {

// What a script does with a row, in the order of the commands.
std::string facets(const Control& row) {
  std::string out;
  // Joins the words as it goes, so a row with only click and value set reads "click, show". A
  // handler that is not set adds neither a word nor a comma.
  auto add = [&](bool has, const char* what) {
    if (!has) return;
    if (!out.empty()) out += ", ";
    out += what;
  };
  add(static_cast<bool>(row.click), "click");
  add(static_cast<bool>(row.move), "move");
  add(static_cast<bool>(row.text), "type");
  add(static_cast<bool>(row.choose), "choose");
  add(static_cast<bool>(row.value), "show");
  // Every control's enabled state can be shown; said only where nothing else can be done.
  add(out.empty() && row.enabled, "show enabled");
  return out;
}

}  // namespace

namespace {

// The captions of the window's controls as the operator reads them, menu items with their
// menus. Arrays of menu items name their menu here; their items follow from kItems.
struct Caption {
  const char* name;
  const char* caption;
};

// Each path ends in its separator, so a menu's caption can be appended to it directly.
constexpr const char* kTunes = "Tunes › ";
constexpr const char* kSensorsMenu = "Tunes › Расположение датчиков › ";
constexpr const char* kPinsMenu = "Tunes › Состояния LPT › ";

// Searched from the top for an exact match, case included. The menu arrays, V, T2 and T are
// answered before this table is reached, so an entry for one of them here would have no effect.
const Caption kCaptions[] = {
    // menus
    {"fi", "File › Задать путь и имя лог-файла"},
    {"tk", "File › Задать путь и имя ТемпКипера"},
    {"liquid", "Tunes › Тип отбора › Жидклсть"},
    {"par", "Tunes › Тип отбора › Пар"},
    {"SHIM", "Tunes › Тип отбора › Широтно-импульсное управление"},
    {"settings", "Tunes › Дополнительные опции"},
    {"Start", "Work › Открыть клапан"},
    {"stp", "Work › Закрыть клапан"},
    {"Auto", "Work › Автоматически"},
    {"verr", "Version › (the program's version)"},
    // the main panel
    {"Start_sys_button", "Старт системы"},
    {"Stop_sys_button", "Стоп системы"},
    {"otbor_up_button", "Увеличить отбор"},
    {"otbor_down_button", "Уменьшить отбор"},
    {"Interval", "Периодичность (сек), scroll bar"},
    {"Inter", "Периодичность (сек), the seconds shown"},
    {"dopusk", "Допуск темп., scroll bar"},
    {"dopusk1", "Допуск темп., the value shown"},
    {"manual_otb_Ch", "Ручное упр. % отбора, check box"},
    {"manual_otb", "Ручное упр. % отбора, scroll bar"},
    {"manual_otb_1", "Ручное упр. % отбора, the value shown"},
    {"manual_temp_CH", "Реаг.на темп."},
    {"News", "Новости (the status box)"},
    {"pin", "LPT_status › пин 2 .. пин 9 (K 0..7)"},
    // the panel of parameters ("Дополнительные опции")
    {"peregrev_def",
     "Колличество циклов ожидания отключения при перегреве дефлегматора или насадки"},
    {"voda_vkl_def", "Длина импульса охлаждения, млс"},
    {"step_up", "Шаг времени на увеличение, млс или 0,001%"},
    {"step_d", "Шаг времени на уменьшение, млс или 0,001%"},
    {"hot", "Температура отколючения системы при перегреве любого датчика, scroll bar"},
    {"hot1", "Температура отколючения системы при перегреве любого датчика, the value shown"},
    {"Ch_log", "При сбое ТемпКипера  0-ничего 1-рестарт ТК, затем стоп сист."},
    {"time_error_def",
     "Количество циклов чтения лога темп-кипера с одинаковым временем, допустимое"},
    {"Ch_pulse", "Использовать пульсирующий сигнал, check box"},
    {"pulse_time", "Использовать пульсирующий сигнал, млс"},
    {"lift_up_def", "Движение лифта вверх, см"},
    {"lift_down_def", "Движение лифта вниз, см"},
    {"lift_speed", "Время для похода лифтом 1 см, млс"},
    {"wait_ch", "К-во циклов перед движ. лифта / изменением ШИМ, check box"},
    {"wait_def", "К-во циклов перед движ. лифта / изменением ШИМ"},
    {"net_vodi_def",
     "Колличество циклов ожидания отключения при перегреве холодильника (отключили воду)"},
    {"sound_ch", "Звук"},
    {"Def_button", "По умолчанию"},
    {"OK_set", "Применить (the panel of parameters)"},
    // the path panels
    {"OK", "Применить (the log's path)"},
    {"OK2", "Применить (TempKeeper's path)"},
    {"LogPath", "the log's path (File › Задать путь и имя лог-файла)"},
    {"Path", "TempKeeper's path (File › Задать путь и имя ТемпКипера)"},
    {"Drive1", "drive list of the log's path"},
    {"Dir1", "folder list of the log's path"},
    {"File1", "file list of the log's path"},
    {"Drive2", "drive list of TempKeeper's path"},
    {"Dir2", "folder list of TempKeeper's path"},
    {"File2", "file list of TempKeeper's path"},
    // the panel of service data ("Служебные данные")
    {"time3_def", "Время стартовой задержки охлаждения в паровом отборе, млс (start value)"},
    {"time3", "Время стартовой задержки охлаждения в паровом отборе, млс"},
    {"time3_S", "Время стартовой задержки охлаждения в паровом отборе, с"},
    {"peregrev", "Время ожидания отключения при перегреве, с"},
    {"voda_vkl", "Длина импульса охлаждения, млс (now)"},
    {"stab_temp", "Колличество циклов стабильной температуры"},
    {"Klapan_status", "состояние клапана"},
    {"time_log1", "Время с лога темп-кипера предпоследнее"},
    {"time_log2", "Время с лога темп-кипера, последнее"},
    {"time_error", "Количество циклов чтения лога темп-кипера с одинаковым временем, текущее"},
    {"net_vodi",
     "Колличество циклов ожидания отключения при перегреве холодильника (отключили воду), "
     "текущее"},
    {"wait", "Колличество циклов перед движением лифта"},
    {"otb", "отбор, 0,001%"},
};

// The rows of the temperature table, k = 1..5 of V and T2, 1..4 of T.
const char* const kThresholdRows[] = {"Дефлегм", "Насадка", "Бак", "отключение (холодильник)",
                                      "охлаждение (змеевик)"};
// One row fewer than kThresholdRows. The limits 4 and 5 are written out in caption_of, so a change
// in the length of either array has to be made there too.
const char* const kRoleRows[] = {"Дефлегм", "Насадка", "Бак", "спирт на вых."};

// Arrays of menu items: the menu and each item's caption.
struct ItemArray {
  const char* name;
  const char* path;  // of the menu that holds the array's menu
  const char* menu;
  // Carries no length. The array must hold an item for each index that the control table gives
  // this name: 5 for the sensors, 3 for opstop, 8 for the pins.
  const char* const* items;
};
const char* const kSensorItems[] = {"первый датчик", "второй датчик", "третий датчик",
                                    "четвертый датчик", "пятый датчик"};
const char* const kControlByItems[] = {"по дефлегматору", "по насадке", "по двум одновременно"};
// Item k names pin k + 1: item 1 is № 2 and item 8 is № 9.
const char* const kPinItems[] = {"Ножку № 2", "Ножку № 3", "Ножку № 4", "Ножку № 5",
                                 "Ножку № 6", "Ножку № 7", "Ножку № 8", "Ножку № 9"};
const ItemArray kItemArrays[] = {
    {"da", kSensorsMenu, "В дефлегматоре", kSensorItems},
    {"na", kSensorsMenu, "В насадке", kSensorItems},
    {"kub", kSensorsMenu, "В баке", kSensorItems},
    {"kul", kSensorsMenu, "Спирт на выходе (холодильник)", kSensorItems},
    {"opstop", kTunes, "Управлять :", kControlByItems},
    {"ps", kPinsMenu, "Для старта клапана подать напряжения на :", kPinItems},
    {"pf", kPinsMenu, "Для стопа клапана подать напряжения на :", kPinItems},
    {"ss", kPinsMenu, "Для стопа системы подать напряжение на:", kPinItems},
    {"lu", kPinsMenu, "Для лифта вверх напряжение на:", kPinItems},
    {"ld", kPinsMenu, "Для лифта вниз напяжение на:", kPinItems},
    {"zm", kPinsMenu, "Для охлаждения змеевика напряжение на:", kPinItems},
    {"puls", kPinsMenu, "Постоянный/Пульсирующий сигнал при работе подавать на:", kPinItems},
};

std::string lower(std::string_view text) {
  std::string out(text);
  // Works byte by byte. The cast to unsigned char is needed because tolower is undefined for a
  // negative char other than EOF.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Letters to change, add or drop to turn one word into the other.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit distance table, overwritten for each letter of a. Before letter i is
  // handled, row[j] is the distance from the first i - 1 letters of a to the first j letters of b.
  // For "da" and "na" the row goes 0 1 2, then 1 1 2, then 2 2 1, and the last cell gives 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before the cell is overwritten: the next column needs the old value as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string caption_of(std::string_view name, int k) {
  for (const ItemArray& a : kItemArrays) {
    if (name != a.name) continue;
    const std::string menu = std::string(a.path) + a.menu;
    // Items count from 1, and k = 0 asks for the menu itself. There is no upper check, so k must
    // stay within the array. For da and 2 the result is "Tunes › Расположение датчиков › В
    // дефлегматоре › второй датчик".
    return k > 0 ? menu + " › " + a.items[k - 1] : menu;
  }
  if (name == "V" || name == "T2") {
    const std::string what = name == "V" ? "threshold scroll bar" : "threshold shown";
    // Without a usable index the caption describes the rows in general, with the letter K standing
    // for the index.
    if (k < 1 || k > 5) return "Пороги: " + what + " of the row K";
    return std::string("Пороги, row ") + kThresholdRows[k - 1] + ": " + what;
  }
  if (name == "T") {
    if (k < 1 || k > 4) return "Темпер: the temperature of role K";
    return std::string("Темпер, row ") + kRoleRows[k - 1];
  }
  // The index plays no part here: a name from this table has the same caption for every k, and
  // print_names relies on that to print no item lines for it.
  for (const Caption& c : kCaptions)
    if (name == c.name) return c.caption;
  return {};
}

void print_names(const ControlTable& table, std::ostream& out) {
  for (const auto& [name, row] : table.rows()) {
    std::string head = name;
    if (row.indexed) {
      // The path lists take any position; their range says nothing to a reader.
      head += row.last - row.first > 1000
                  ? " K"
                  : " " + std::to_string(row.first) + ".." + std::to_string(row.last);
    }
    out << head << "  [" << facets(row) << "]";
    if (const std::string caption = caption_of(name); !caption.empty()) out << "  " << caption;
    out << '\n';
    // Items of a menu array, and the rows of the temperature table, one a line.
    if (row.indexed && row.last - row.first < 10 &&
        caption_of(name, row.first) != caption_of(name)) {
      // Reached only for short ranges whose first item has a caption of its own. For da, 1..5, the
      // captions of index 1 and of the bare name differ, so five lines follow. A range that starts
      // at 0 never gets here, as index 0 is the bare name.
      for (int k = row.first; k <= row.last; ++k)
        out << "  " << name << ' ' << k << "  " << caption_of(name, k) << '\n';
    }
  }
}

std::vector<std::string> nearest_names(const ControlTable& table, std::string_view name,
                                       std::size_t most) {
  const std::string wanted = lower(name);
  struct Near {
    std::size_t rank;
    std::string name;
  };
  std::vector<Near> near;
  for (const auto& [candidate, row] : table.rows()) {
    const std::string other = lower(candidate);
    // For an empty name this is the candidate's full length, so only names of one or two letters
    // would pass the limit below.
    const std::size_t d = distance(wanted, other);
    // A name that holds the word (stop: Stop_sys_button) is as near as one letter away.
    const bool holds = !wanted.empty() && other.find(wanted) != std::string::npos;
    // "stop" is 11 letters away from "stop_sys_button" but gets rank 1. The smaller value is taken
    // so that a match differing only in case keeps rank 0 and comes first.
    const std::size_t rank = holds ? std::min<std::size_t>(d, 1) : d;
    // The limit grows with the word: 2 for up to 8 letters, 3 from 9, 4 from 12.
    if (rank <= std::max<std::size_t>(2, wanted.size() / 3)) near.push_back({rank, candidate});
  }
  // A stable sort leaves names of equal rank in the order of the table, so the same misspelling
  // gives the same list each time.
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.rank < b.rank; });
  std::vector<std::string> out;
  for (const Near& n : near) {
    // Cut only after sorting, so the names dropped are the farthest ones. With most = 0 the list
    // is empty.
    if (out.size() == most) break;
    const std::string caption = caption_of(n.name);
    out.push_back(caption.empty() ? n.name : n.name + " (" + caption + ")");
  }
  return out;
}

}  // namespace column
