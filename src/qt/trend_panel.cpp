/*
 * Puts a TrendWindow behind the abstract TrendPanel by forwarding each call, so callers can drive
 * the chart without its class.
 */
#include "qt/trend_panel.h"

#include "qt/trend_window.h"

namespace column {

namespace {

class TrendWindowPanel : public TrendPanel {
 public:
  explicit TrendWindowPanel(const TrendData& data) : window_(data) {}
  QWidget& widget() override { return window_; }
  void set_before_refresh(std::function<void()> before) override {
    window_.set_before_refresh(std::move(before));
  }
  void allow_notes(std::function<void(const std::string&)> add) override {
    window_.allow_notes(std::move(add));
  }
  void refresh(bool force) override { window_.refresh(force); }

 private:
  // Held by value and built without a parent, so the window goes when the panel is deleted.
  TrendWindow window_;
};

}  // namespace

std::unique_ptr<TrendPanel> make_trend_panel(const TrendData& data) {
  return std::make_unique<TrendWindowPanel>(data);
}

}  // namespace column
