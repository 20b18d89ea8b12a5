// The relays' guard wired to a controller: started before the port's first write, told after
// every event the byte the port holds, the byte system_stop would leave and whether the
// system runs, given a beat after every control tick, and handed the port's own descriptor
// whenever the port opens one. Ending this object ends the guard quietly.
#pragma once

#include <memory>
#include <string>

#include "model/observers.h"
#include "platform/guard_link.h"
#include "platform/port_output.h"

namespace column {

struct Controller;

class RelaysGuard {
 public:
  RelaysGuard(Controller& c, std::unique_ptr<GuardLink> link, PortOutput* port);
  ~RelaysGuard();
  RelaysGuard(const RelaysGuard&) = delete;
  RelaysGuard& operator=(const RelaysGuard&) = delete;

  GuardLink& link() { return *link_; }

 private:
  void watch(const EventView& view);

  Controller& c_;
  std::unique_ptr<GuardLink> link_;
  PortOutput* port_;
  Observers::Id observer_;
  int told_ = -1;  // the last message of tell(), packed, so that an idle event sends nothing
};

// Starts `program` (column-guard) for the port the outputs file names (`outputs_file`, an
// absolute path, may be missing), or for a simulated port when `port` is null. When the guard
// cannot be started the controller runs unguarded and a box says why; the result is null.
std::unique_ptr<RelaysGuard> start_relays_guard(Controller& c, PortOutput* port,
                                                const std::string& program,
                                                const std::string& outputs_file);

}  // namespace column
