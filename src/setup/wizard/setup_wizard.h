// column-setup's window: a wizard from a new machine to a wired column. Outputs (the port the
// relays hang on), the relay check (each pin on for a second), the roles (the relays' pins
// and the sensors' places), the sensors' calibration (an offset or two reference points), and
// the result: the files written into the working folder and a dry run of them against the
// simulated column.
#pragma once

#include <QWizard>
#include <chrono>
#include <memory>
#include <string>

#include "setup/dry_run.h"
#include "setup/relay_check.h"
#include "setup/setup_choice.h"

namespace column {

struct SetupPlaces {
  std::string root = "/";                       // where sys/ and dev/ are: "/" on a real system
  std::string logger_program;                   // column-logger, beside this program
  std::chrono::milliseconds relay_on{1000};     // how long the relay check holds each pin on
  NumberFormat number_format;                   // the controller's, from the system's locale
  std::chrono::milliseconds average_for{5000};  // how long a reference point is averaged
};

class SetupWizard : public QWizard {
 public:
  enum Page { outputs_page, relay_check_page, roles_page, calibration_page, result_page };

  explicit SetupWizard(SetupPlaces places, QWidget* parent = nullptr);
  ~SetupWizard() override;

  SetupChoice& choice() { return choice_; }
  const SetupPlaces& places() const { return places_; }
  // The files were written and the user wants the logger and the controller started.
  bool start_when_finished() const;

 private:
  SetupPlaces places_;
  SetupChoice choice_;
};

}  // namespace column
