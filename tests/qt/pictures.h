// What the window's tests look for in a picture of the chart.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace column::testing {

// Pixels of the notes' teal in a picture.
inline int note_pixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 60 && c.green() > 100 && c.blue() > 100 && std::abs(c.green() - c.blue()) < 30)
        ++n;
    }
  return n;
}

}  // namespace column::testing
