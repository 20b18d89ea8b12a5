// Reporting to a broker from the window: mqtt.conf in the working folder names it (no file,
// no network). The connection's state shows at the right end of the menu bar, where it hides
// nothing of the panels or of News.
#pragma once

#include <memory>

class QLabel;
class QMainWindow;

namespace column {

struct Controller;
class EventHost;
class MqttPublisher;
class MqttWatch;

class MqttLink {
 public:
  MqttLink(Controller& c, EventHost& host, QMainWindow& window);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // The label at the menu bar's corner; none when there is no mqtt.conf.
  QLabel* label() const { return label_; }

 private:
  EventHost& host_;
  QLabel* label_ = nullptr;
  std::unique_ptr<MqttPublisher> publisher_;
  std::unique_ptr<MqttWatch> watch_;
};

}  // namespace column
