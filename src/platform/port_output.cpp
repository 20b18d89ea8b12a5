/*
 * Picks the fixed text for a parallel port failure; no_driver leaves the switch for the last
 * return.
 */
#include "platform/port_output.h"

namespace column {

std::string parallel_port_message(PortMessage which) {
  switch (which) {
    case PortMessage::first_failed:
      return "dlportio.dll";
    case PortMessage::second_failed:
      return "inpout32.dll";
    case PortMessage::no_driver:
      break;
  }
  return "Istall dlportio.dll or inpout32.dll";
}

}  // namespace column
