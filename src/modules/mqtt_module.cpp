// The MQTT module (mqtt.so): reporting to a broker with libmosquitto, loaded when the working
// folder has mqtt.conf.
#include <memory>
#include <type_traits>

#include "qt/mqtt_link.h"

extern "C" column::ModulePart* column_start_mqtt(column::Controller& c, QMainWindow& window,
                                                 const column::Estimates* estimates) {
  return column::hand_over(std::make_unique<column::MqttLink>(c, window, estimates));
}
static_assert(std::is_same_v<decltype(&column_start_mqtt), column::StartMqtt>);
