// Reporting to a broker from the window: mqtt.conf in the working folder names it (no file,
// no network). An observer of the controller hands the state to the publisher after every
// event. The connection's state shows at the right end of the menu bar, beside the journal's
// notice, where it hides nothing of the panels or of News.
#pragma once

#include <memory>
#include <optional>

#include "platform/optional_module.h"

class QLabel;
class QMainWindow;

namespace column {

struct Controller;
class Estimates;
class MqttPublisher;
class MqttWatch;

class MqttLink {
 public:
  // Registers with the controller's observers; reads mqtt.conf in the working folder. The
  // state carries `estimates` when given (registered before, outliving the link).
  MqttLink(Controller& c, QMainWindow& window, const Estimates* estimates = nullptr);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // The label at the menu bar's corner; none when there is no mqtt.conf.
  QLabel* label() const { return label_; }

 private:
  Controller& c_;
  std::optional<int> observer_;
  QLabel* label_ = nullptr;
  std::unique_ptr<MqttPublisher> publisher_;
  std::unique_ptr<MqttWatch> watch_;
};

// The MQTT module's entry (mqtt.so, loaded when the working folder has mqtt.conf): the link,
// the caller's to delete.
inline constexpr const char* kMqttConfigFile = "mqtt.conf";
inline constexpr const char* kMqttModule = "mqtt.so";
inline constexpr const char* kMqttEntry = "column_start_mqtt";
using StartMqtt = ModulePart* (*)(Controller& c, QMainWindow& window, const Estimates* estimates);

}  // namespace column
