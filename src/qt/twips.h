// Twips, the unit the window is laid out in: 1440 to one logical inch of the screen.
#pragma once

#include <QRect>
#include <QSize>

namespace column {

class Twips {
 public:
  explicit Twips(double dpi_x = 96, double dpi_y = 96) : dpi_x_(dpi_x), dpi_y_(dpi_y) {}
  // The logical resolution of the primary screen.
  static Twips of_screen();

  int x(int twips) const;
  int y(int twips) const;
  QSize size(int width, int height) const { return {x(width), y(height)}; }
  // Edges are rounded one by one, so controls that touch in twips touch in pixels.
  QRect rect(int left, int top, int width, int height) const;

 private:
  double dpi_x_, dpi_y_;
};

}  // namespace column
