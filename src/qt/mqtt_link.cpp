#include "qt/mqtt_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include "model/controller.h"
#include "model/observers.h"
#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_watch.h"
#include "platform/failure.h"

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

MqttLink::MqttLink(Controller& c, QMainWindow& window) : c_(c) {
  std::optional<MqttConfig> config;
  std::string refused;
  try {
    config = read_mqtt_config("mqtt.conf");
  } catch (const std::exception& e) {
    refused = e.what();
  }
  if (!config && refused.empty()) return;  // no file: no network at all

  // The corner beside the menus is shared with whatever stands there already (the journal's
  // notice): both sit side by side in one row.
  QMenuBar* bar = window.menuBar();
  auto* corner = new QWidget(bar);
  corner->setObjectName(QStringLiteral("menu_corner"));
  auto* row = new QHBoxLayout(corner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (QWidget* before = bar->cornerWidget(Qt::TopRightCorner)) row->addWidget(before);
  label_ = new QLabel(corner);
  label_->setObjectName(QStringLiteral("mqtt_status"));
  row->addWidget(label_);
  bar->setCornerWidget(corner, Qt::TopRightCorner);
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
  observer_ = c.observers.add([this](const EventView& v) { watch_->observe(v.state, v.loop, v.reading); });
}

MqttLink::~MqttLink() {
  if (observer_) c_.observers.remove(*observer_);
}

}  // namespace column
