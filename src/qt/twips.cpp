/*
 * Converts twips to whole pixels at the screen's logical resolution, each axis by its own.
 */
#include "qt/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace column {

Twips Twips::of_screen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return Twips();
  return Twips(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

int Twips::x(int twips) const { return static_cast<int>(std::lround(twips * dpi_x_ / 1440.0)); }
int Twips::y(int twips) const { return static_cast<int>(std::lround(twips * dpi_y_ / 1440.0)); }

// At 96 dpi, left 20 and width 20 give edges 1 and 3, so 2 pixels, where x(20) alone is 1.
QRect Twips::rect(int left, int top, int width, int height) const {
  const int l = x(left), t = y(top);
  return {l, t, x(left + width) - l, y(top + height) - t};
}

}  // namespace column
