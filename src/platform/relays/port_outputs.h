// The port of the kind an outputs file names, made once at start by a program's main.
#pragma once

#include <memory>
#include <string>

#include "platform/port_output.h"
#include "platform/relays/output_config.h"

namespace column {

std::unique_ptr<PortOutput> make_port_output(const OutputConfig& config);

// The port the outputs file at `path` names. When the file is not right, `problem` gets what is
// wrong (for a box at start) and the port refuses every write, naming the problem.
std::unique_ptr<PortOutput> port_output_from_file(const std::string& path, std::string& problem);

}  // namespace column
