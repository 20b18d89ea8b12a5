#include "qt/mqtt_link.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include "estimates/estimates.h"
#include "model/controller.h"
#include "model/observers.h"
#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_watch.h"
#include "platform/failure.h"
#include "qt/menu_corner.h"

namespace column {

namespace {

const char* const kConnected = "MQTT ✓";
const char* const kConnecting = "MQTT …";
const char* const kLost = "MQTT ✗";

// A short mark, so that every menu keeps its room in the bar; the words in the tooltip.
void show_status(QLabel& label, const std::string& text, const std::string& detail, bool good) {
  label.setText(QString::fromStdString(text));
  label.setToolTip(QString::fromStdString(detail));
  label.setStyleSheet(good ? QStringLiteral("color: rgb(0,110,0); padding: 0 4px;")
                           : QStringLiteral("color: rgb(180,0,0); padding: 0 4px;"));
}

}  // namespace

MqttLink::MqttLink(Controller& c, QMainWindow& window, const Estimates* estimates) : c_(c) {
  std::optional<MqttConfig> config;
  std::string refused;
  try {
    config = read_mqtt_config(kMqttConfigFile);
  } catch (const std::exception& e) {
    refused = e.what();
  }
  if (!config && refused.empty()) return;  // no file: no network at all

  // Beside the menus, after the notices that stand there already.
  QMenuBar* bar = window.menuBar();
  label_ = new QLabel(bar);
  label_->setObjectName(QStringLiteral("mqtt_status"));
  add_beside_menus(bar, label_);
  if (!config) {
    show_status(*label_, kLost, "mqtt.conf: " + refused, false);
    return;
  }
  show_status(*label_, kConnecting, MqttPublisher::describe({}), false);
  QPointer<QLabel> target(label_);
  // The status comes on the network thread; the label is drawn on the window's.
  publisher_ = std::make_unique<MqttPublisher>(*config, [target](const MqttPublisher::Status& s) {
    // A second controller under the same column id mixes both columns' data: not good either.
    const std::string text = s.link == MqttPublisher::Link::connected  ? kConnected
                             : s.link == MqttPublisher::Link::connecting ? kConnecting
                                                                          : kLost;
    const std::string detail = MqttPublisher::describe(s);
    const bool good = s.link == MqttPublisher::Link::connected;
    QMetaObject::invokeMethod(
        target,
        [target, text, detail, good] {
          if (target) show_status(*target, text, detail, good);
        },
        Qt::QueuedConnection);
  });
  watch_ = std::make_unique<MqttWatch>(*publisher_, *config);
  if (estimates) watch_->set_estimates(&estimates->values());
  observer_ = c.observers.add(
      [this](const EventView& v) { watch_->observe(v); });
}

MqttLink::~MqttLink() {
  if (observer_) c_.observers.remove(*observer_);
}

}  // namespace column
