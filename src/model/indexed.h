// Control arrays keep their own index base, as the window's control arrays do.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace column {

// Elements First..First+N-1.
template <typename T, std::size_t N, int First = 1>
class Indexed {
 public:
  constexpr Indexed() = default;
  constexpr explicit Indexed(const T& value) { items_.fill(value); }
  // The array's element 0 becomes index First, so a list given in order keeps its order.
  constexpr explicit Indexed(std::array<T, N> items) : items_(std::move(items)) {}

  T& operator[](int i) { return items_.at(slot(i)); }
  const T& operator[](int i) const { return items_.at(slot(i)); }
  static constexpr int first() { return First; }
  // With First 1 and N 5 this is 5; with N 0 it is First - 1, so slot refuses every index.
  static constexpr int last() { return First + static_cast<int>(N) - 1; }
  static constexpr std::size_t size() { return N; }
  bool any() const {
    for (const T& v : items_)
      if (v) return true;
    return false;
  }
  bool operator==(const Indexed&) const = default;

 private:
  // The range is checked while the index is still signed: with First 1, index 0 would otherwise
  // become -1 and wrap to a huge offset. Index 3 gives offset 2.
  static std::size_t slot(int i) {
    if (i < First || i > last()) throw std::out_of_range("control index");
    return static_cast<std::size_t>(i - First);
  }
  std::array<T, N> items_{};
};

}  // namespace column
