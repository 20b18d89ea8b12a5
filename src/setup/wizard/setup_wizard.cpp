/*
 * Builds a wizard whose pages fill one shared SetupChoice in turn: the port, then the pins and
 * sensors, then the corrections; the last page writes it and tries it in a dry run. The pages that
 * ask for choices copy their widgets into it in validatePage, so a later page works on what the
 * earlier ones accepted. Relay switching and sensor reads run on other threads; their results
 * reach the widgets through queued calls or through timers that poll on the GUI thread. Sensor
 * watches are dropped when their page is left, and the relay check keeps its page open until the
 * port is released.
 */
#include "setup/wizard/setup_wizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "estimates/air_pressure.h"
#include "estimates/estimates_config.h"
#include "platform/failure.h"
#include "platform/relays/output_config.h"
#include "platform/relays/port_outputs.h"
#include "setup/sensor_watch.h"

namespace column {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* wrapped(const QString& text, const char* name = nullptr) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

// A sensor's reading now: degrees with `decimals`, why there is none, or how long the read
// under way has hung.
QString reading_text(const SensorWatch& watch, int decimals) {
  // Asked before the latest reading, because a hung read leaves the previous reading in place and
  // it would pass for a live one. The cast truncates: 2.9 s counts as 2 and still shows the last
  // reading, 3.0 s shows the wait.
  const auto hung = std::chrono::duration_cast<std::chrono::seconds>(watch.read_under_way());
  if (hung.count() >= 3) return QString("no answer for %1 s").arg(hung.count());
  const std::optional<Reading> now = watch.latest();
  if (!now) return "reading…";
  return now->celsius ? QString("%1 °C").arg(*now->celsius, 0, 'f', decimals) : q(now->error);
}

// Runs `job` on the GUI thread of `target`, unless the target has gone meanwhile.
template <typename F>
void post(QObject* target, F job) {
  // Queued, so the job runs in the event loop of the target's thread and the calling worker does
  // not wait for it. The target has to exist at the moment of the call; RelayCheckPage sees to
  // that by joining its worker in its destructor.
  QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
}

// ---- Outputs: what the machine offers, and the one the user picks.
class OutputsPage : public QWizardPage {
 public:
  explicit OutputsPage(SetupWizard& wizard) : wizard_(wizard) {
    setTitle("Outputs");
    setSubTitle(
        "Where the relays hang: pins 2 to 9 of the controller's pin image go out through "
        "the port chosen here.");
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget;
    list_->setObjectName("outputs");
    layout->addWidget(list_);
    access_ = wrapped({}, "access");
    access_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(access_);

    lines_box_ = new QWidget;
    auto* lines = new QGridLayout(lines_box_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(new QLabel("GPIO line of pin"), 0, 0);
    for (int i = 0; i < 8; ++i) {
      lines->addWidget(new QLabel(QString::number(i + 2)), 0, i + 1, Qt::AlignCenter);
      auto* spin = new QSpinBox;
      spin->setObjectName(QString("gpio_line_%1").arg(i + 2));
      spin->setValue(i);
      lines->addWidget(spin, 1, i + 1);
      line_spins_[static_cast<std::size_t>(i)] = spin;
    }
    layout->addWidget(lines_box_);
    active_low_ = new QCheckBox("The relay board switches a relay on at a low level (active low)");
    active_low_->setObjectName("active_low");
    layout->addWidget(active_low_);
    auto* again = new QPushButton("Look again");
    again->setObjectName("look_again");
    auto* row = new QHBoxLayout;
    row->addWidget(again);
    row->addStretch();
    layout->addLayout(row);

    connect(list_, &QListWidget::currentRowChanged, this, [this] { show_selected(); });
    connect(again, &QPushButton::clicked, this, [this] { find(); });
    // Last in the constructor, because find() fills the list and show_selected() touches the
    // widgets made above.
    find();
  }

  // Next opens only on a row whose candidate is usable, which is also what lets validatePage index
  // found_ without a check of its own.
  bool isComplete() const override {
    const int row = list_->currentRow();
    return row >= 0 && found_[static_cast<std::size_t>(row)].usable;
  }

  bool validatePage() override {
    SetupChoice& choice = wizard_.choice();
    choice.port = found_[static_cast<std::size_t>(list_->currentRow())];
    // Index i stands for pin i + 2, as in the labels above the boxes. The lines are copied for
    // every kind of port; choice_problems and outputs_file_text look at them only when the kind is
    // gpio.
    for (int i = 0; i < 8; ++i)
      choice.gpio_lines[static_cast<std::size_t>(i)] =
          static_cast<unsigned>(line_spins_[static_cast<std::size_t>(i)]->value());
    choice.active_low = active_low_->isChecked();
    return true;
  }

 private:
  void find() {
    found_ = find_outputs(wizard_.places().root);
    list_->clear();
    int first_usable = -1;
    for (std::size_t i = 0; i < found_.size(); ++i) {
      list_->addItem(q(found_[i].text()));
      if (first_usable < 0 && found_[i].usable) first_usable = static_cast<int>(i);
    }
    if (found_.empty())
      access_->setText(
          "No parallel port, GPIO chip or USB relay board was found. Plug the board "
          "in and look again.");
    // The first usable port is preselected; with none usable, the first one found, so that its
    // access advice shows. If row 0 is not usable and row 1 is, row 1 is taken; an empty list
    // gives -1.
    list_->setCurrentRow(first_usable >= 0 ? first_usable : found_.empty() ? -1 : 0);
    // Called outright because setCurrentRow sends no signal when the row stays the same, as with
    // -1 on a list that is still empty.
    show_selected();
  }

  void show_selected() {
    const int row = list_->currentRow();
    const OutputCandidate* c = row >= 0 ? &found_[static_cast<std::size_t>(row)] : nullptr;
    lines_box_->setVisible(c != nullptr && c->kind == "gpio");
    active_low_->setEnabled(c != nullptr && c->kind != "parport");
    // With nothing selected, the text find() has set about plugging a board in stays as it is.
    if (c != nullptr) {
      if (c->kind == "gpio") {
        // setRange also pulls values into the new range. A chip with 4 lines allows 0 to 3, so the
        // starting values 4 to 7 all become 3, and choice_problems refuses the doubled line when
        // the Roles page is left.
        for (QSpinBox* spin : line_spins_) spin->setRange(0, std::max(0, c->lines - 1));
      }
      access_->setText(c->usable ? QString("This account may use %1.").arg(q(c->device))
                                 : QString("%1: %2. To give access: %3.")
                                       .arg(q(c->device), q(c->why_not), q(c->access_step)));
    }
    // While the page shows, QWizard asks isComplete again on this signal, so it has to follow
    // every change of the selection.
    emit completeChanged();
  }

  SetupWizard& wizard_;
  // Row n of list_ shows found_[n]; find() refills both together, and a change to one without the
  // other would pick the wrong port.
  std::vector<OutputCandidate> found_;
  QListWidget* list_;
  QLabel* access_;
  QWidget* lines_box_;
  std::array<QSpinBox*, 8> line_spins_{};
  QCheckBox* active_low_;
};

// ---- The relay check: each pin on for a second, so the user hears which relay clicks.
class RelayCheckPage : public QWizardPage {
 public:
  explicit RelayCheckPage(SetupWizard& wizard) : wizard_(wizard) {
    setTitle("Relay check");
    setSubTitle(
        "Switches pins 2 to 9 on one at a time, for a second each, so that you can note "
        "which relay clicks. Nothing else runs meanwhile. You may skip it.");
    auto* layout = new QVBoxLayout(this);
    cold_ = new QCheckBox(
        "The column is cold and empty: no heater is on, nothing is in the tank, "
        "and a relay switched now can do no harm");
    cold_->setObjectName("cold_and_empty");
    layout->addWidget(cold_);
    start_ = new QPushButton("Switch pins 2 to 9 on, one at a time");
    start_->setObjectName("check_relays");
    start_->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(start_);
    row->addStretch();
    layout->addLayout(row);
    log_ = new QListWidget;
    log_->setObjectName("relay_log");
    layout->addWidget(log_);
    connect(cold_, &QCheckBox::toggled, start_, &QPushButton::setEnabled);
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
  }

  // The worker uses this page through `this` and stop_, so it has to end before the members go.
  // stop_ is the flag relay_check is given to ask; the join then waits until the port is released
  // too.
  ~RelayCheckPage() override {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }

  // Unticking the box also disables the start button through the toggled signal, so each arrival
  // by Next needs a new confirmation that the column is cold.
  void initializePage() override {
    log_->clear();
    cold_->setChecked(false);
  }

  // Next stays shut while the worker drives the port, and set_running shuts Back as well.
  bool isComplete() const override { return !running_; }

 private:
  void start() {
    // An earlier run has sent its last message by now, since the button is off while running_ is
    // set, but its std::thread is still joinable, and assigning over a joinable thread terminates
    // the program.
    if (worker_.joinable()) worker_.join();
    log_->clear();
    std::unique_ptr<PortOutput> port;
    try {
      // The same text and parser that write_setup uses for outputs.conf, so the check drives the
      // relays with the lines and the polarity that will be written.
      OutputConfig config =
          parse_output_config(outputs_file_text(wizard_.choice()), "the chosen port");
      // On a laid-out tree the check drives the tree's own nodes, never a device of this
      // machine that happens to have the same label.
      const std::string& root = wizard_.places().root;
      if (root != "/") {
        const std::string node = root + wizard_.choice().port.device;
        if (config.kind == OutputKind::gpio) config.gpio_chip = node;
        if (config.kind == OutputKind::parport) config.parport_device = node;
        // Thrown into the catch below, which puts the reason in the log and starts nothing.
        if (config.kind == OutputKind::hidrelay)
          throw Failure("a relay board is found by hidapi, outside the tree " + root);
      }
      port = make_port_output(config);
    } catch (const Failure& failure) {
      // running_ has not been set yet, so the button stays available for another try once the
      // cause is gone.
      log_->addItem(QString("The check cannot drive this port here: %1").arg(failure.what()));
      return;
    }
    set_running(true);
    const QPointer<RelayCheckPage> self(this);
    // The port moves into the thread, which from then on drives and closes it; the lambda is
    // mutable because port.reset() changes its capture. Widgets are touched only inside the posted
    // jobs, on the GUI thread.
    worker_ = std::thread([this, self, port = std::move(port)]() mutable {
      relay_check(
          *port, wizard_.places().relay_on,
          [&](int pin, const std::string& failure) {
            const QString text = failure.empty() ? QString("pin %1 on").arg(pin)
                                                 : QString("pin %1: %2").arg(pin).arg(q(failure));
            // The text is captured by value because the job runs later, when the `failure` this
            // callback was given may be gone.
            post(this, [self, text] {
              if (self) self->log_->addItem(text);
            });
          },
          [this] { return stop_.load(); });
      port.reset();  // all pins off, the device let go
      // Posted after the reset, so that the log says done and the page's buttons open again only
      // once the port has been let go.
      post(this, [self] {
        if (!self) return;
        self->log_->addItem("done: every pin is off again");
        self->set_running(false);
      });
    });
  }

  void set_running(bool running) {
    running_ = running;
    // The start button comes back only while the box is ticked. The box is frozen during the run,
    // so the confirmation cannot be withdrawn halfway without the relays following it.
    start_->setEnabled(!running && cold_->isChecked());
    cold_->setEnabled(!running);
    wizard()->button(QWizard::BackButton)->setEnabled(!running);
    emit completeChanged();
  }

  SetupWizard& wizard_;
  QCheckBox* cold_;
  QPushButton* start_;
  QListWidget* log_;
  std::thread worker_;
  // Written by the GUI thread and read by the worker, hence atomic; running_ is touched on the GUI
  // thread alone and needs no such care.
  std::atomic<bool> stop_{false};
  bool running_ = false;
};

// ---- Roles: the relays' pins and the sensors' places, with live readings.
class RolesPage : public QWizardPage {
 public:
  explicit RolesPage(SetupWizard& wizard) : wizard_(wizard) {
    setTitle("Roles");
    setSubTitle(
        "Which pin carries each relay's role, and which sensor sits where. Warm a sensor "
        "in your hand to find it: the readings follow every second.");
    auto* layout = new QHBoxLayout(this);
    auto* relays = new QFormLayout;
    // The wiring the settings file of the demonstration uses.
    const int defaults[kPinRoles] = {2, 3, 4, 5, 6, 7, 9};
    for (int r = 0; r < kPinRoles; ++r) {
      auto* box = new QComboBox;
      box->setObjectName(QString("pin_role_%1").arg(r));
      box->addItem("none");
      for (int pin = 2; pin <= 9; ++pin) box->addItem(QString("pin %1").arg(pin));
      // Item 0 is "none" and item k is pin k + 1, so pin 2 stands at index 1 and pin 9 at index 8.
      // validatePage turns the index back the same way.
      box->setCurrentIndex(defaults[r] - 1);
      relays->addRow(pin_role_name(static_cast<PinRole>(r)), box);
      pins_[static_cast<std::size_t>(r)] = box;
    }
    auto* sensors = new QFormLayout;
    for (int r = 0; r < kSensorRoles; ++r) {
      auto* box = new QComboBox;
      box->setObjectName(QString("sensor_role_%1").arg(r));
      sensors->addRow(sensor_role_name(r), box);
      sensors_[static_cast<std::size_t>(r)] = box;
    }
    problems_ = wrapped({}, "problems");
    problems_->setStyleSheet("color: #b00000");
    // What was refused goes as soon as a choice changes.
    for (QComboBox* box : pins_)
      connect(box, &QComboBox::currentIndexChanged, problems_, &QLabel::clear);
    // activated is sent for a choice the user makes, not when initializePage refills these boxes.
    for (QComboBox* box : sensors_) connect(box, &QComboBox::activated, problems_, &QLabel::clear);
    auto* right = new QVBoxLayout;
    right->addLayout(sensors);
    right->addWidget(problems_);
    right->addStretch();
    layout->addLayout(relays);
    layout->addSpacing(24);
    layout->addLayout(right, 1);
    poll_ = new QTimer(this);
    poll_->setInterval(250);
    connect(poll_, &QTimer::timeout, this, [this] { show_readings(); });
  }

  ~RolesPage() override { stop_reading(); }

  void initializePage() override {
    const SensorTree tree(wizard_.places().root);
    found_ = tree.find_all();
    for (int r = 0; r < kSensorRoles; ++r) {
      QComboBox* box = sensors_[static_cast<std::size_t>(r)];
      box->clear();
      box->addItem("none");
      // Item i + 1 of each box is found_[i]; validatePage and show_readings both count on this
      // order.
      for (const auto& f : found_) box->addItem(q(f.sensor.text()));
      // The sensors go to the roles in the order they were found, as a first guess: with two
      // sensors, roles 0 and 1 get one each and roles 2 to 4 start at "none".
      box->setCurrentIndex(r < static_cast<int>(found_.size()) ? r + 1 : 0);
    }
    start_reading();
  }

  // Going Back leaves the page without validatePage, so the watches have to be stopped here too.
  void cleanupPage() override { stop_reading(); }

  bool validatePage() override {
    SetupChoice& choice = wizard_.choice();
    for (int r = 0; r < kPinRoles; ++r) {
      const int index = pins_[static_cast<std::size_t>(r)]->currentIndex();
      choice.pins[static_cast<std::size_t>(r)] = index == 0 ? 0 : index + 1;
    }
    for (int r = 0; r < kSensorRoles; ++r) {
      const int index = sensors_[static_cast<std::size_t>(r)]->currentIndex();
      // Index 0 is "none" and a box without items gives -1; both become an empty SensorRef, and
      // any other index is one ahead of its place in found_.
      choice.sensors[static_cast<std::size_t>(r)] =
          index <= 0 ? SensorRef{} : found_[static_cast<std::size_t>(index - 1)].sensor;
    }
    choice.logger_program = wizard_.places().logger_program;
    // The check covers the whole choice, so a fault in the GPIO lines or a column-logger that was
    // not found also holds the user on this page.
    const std::vector<std::string> problems = choice_problems(choice);
    QString text;
    for (const std::string& p : problems) text += q(p) + "\n";
    problems_->setText(text.trimmed());
    if (!problems.empty()) return false;
    // Only once the choice is accepted: a refused page keeps its readings live while the user
    // corrects it. The calibration page starts watches of its own.
    stop_reading();
    return true;
  }

 private:
  // A 1-Wire read takes most of a second: each sensor is read on a thread of its own, which a
  // hung bus holds without holding the window.
  void start_reading() {
    // Dropping the old watches first keeps watches_[i] matched to found_[i]; without it, a second
    // start would append new watches behind the old ones.
    stop_reading();
    for (const auto& f : found_)
      watches_.push_back(std::make_unique<SensorWatch>(SensorTree(wizard_.places().root), f.sensor,
                                                       std::chrono::milliseconds(750)));
    poll_->start();
  }

  // Clearing the watches only tells their threads to stop, so this returns at once even when a
  // sensor's bus hangs.
  void stop_reading() {
    poll_->stop();
    watches_.clear();
  }

  void show_readings() {
    // Each box lists all the sensors, so each gets every reading. setItemText changes the label
    // and leaves the chosen index alone, and validatePage goes by the index, so the reading in the
    // text does no harm.
    for (QComboBox* box : sensors_) {
      for (std::size_t i = 0; i < watches_.size() && static_cast<int>(i) + 1 < box->count(); ++i)
        box->setItemText(static_cast<int>(i) + 1,
                         q(found_[i].sensor.text()) + "   " + reading_text(*watches_[i], 2));
    }
  }

  SetupWizard& wizard_;
  std::vector<SensorTree::Found> found_;
  std::array<QComboBox*, kPinRoles> pins_{};
  std::array<QComboBox*, kSensorRoles> sensors_{};
  QLabel* problems_;
  std::vector<std::unique_ptr<SensorWatch>> watches_;  // of found_, while the page shows
  QTimer* poll_;
};

// ---- Calibration: each sensor's correction, with its reading live; a guided way through two
// reference points, ice water and water boiling at the day's air pressure.
class CalibrationPage : public QWizardPage {
 public:
  explicit CalibrationPage(SetupWizard& wizard) : wizard_(wizard) {
    setTitle("Calibration");
    setSubTitle(
        "What column-logger adds to each sensor's readings: an offset, or two reference points "
        "from which a gain and an offset follow. Next leaves every correction marked \"as it "
        "is\" unchanged: you may skip this step.");
    auto* layout = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(2);
    const char* heads[] = {"sensor", "reads now",    "correction",
                           "offset", "in ice water", "in boiling water"};
    for (int c = 0; c < 6; ++c) {
      auto* head = new QLabel(QString("<b>%1</b>").arg(heads[c]));
      grid_->addWidget(head, 0, c);
    }
    for (int r = 0; r < kSensorRoles; ++r) {
      Row& row = rows_[static_cast<std::size_t>(r)];
      row.role = new QLabel(sensor_role_name(r));
      row.sensor = new QLabel;
      row.sensor->setStyleSheet("color: #606060");
      row.now = new QLabel;
      row.now->setObjectName(QString("reading_%1").arg(r));
      row.now->setMinimumWidth(90);
      row.kind = new QComboBox;
      row.kind->setObjectName(QString("correction_%1").arg(r));
      // The order has to match SensorCorrection::Kind: correction() and set_row() cast between the
      // index and the kind.
      row.kind->addItems({"as it is", "none", "offset", "two points"});
      row.offset = degrees_box(QString("offset_%1").arg(r), 2);
      // An offset is a difference and not a temperature, so it replaces the range degrees_box
      // gives.
      row.offset->setRange(-99, 99);
      row.read_low = degrees_box(QString("ice_read_%1").arg(r), 3);
      row.read_high = degrees_box(QString("boiling_read_%1").arg(r), 3);
      // A new box stands at 0; without this, both reference points would start from the same
      // reading.
      row.read_high->setValue(100);
      row.effect = wrapped({}, nullptr);
      row.effect->setObjectName(QString("effect_%1").arg(r));
      // Each role takes two grid rows below the headings: role 0 has rows 1 and 2, role 4 has rows
      // 9 and 10.
      const int g = 1 + 2 * r;
      grid_->addWidget(row.role, g, 0);
      grid_->addWidget(row.now, g, 1);
      grid_->addWidget(row.kind, g, 2);
      grid_->addWidget(row.offset, g, 3);
      grid_->addWidget(row.read_low, g, 4);
      grid_->addWidget(row.read_high, g, 5);
      grid_->addWidget(row.sensor, g + 1, 0, 1, 2);
      grid_->addWidget(row.effect, g + 1, 2, 1, 5);
      // Connected after the starting values are set, because show_row reads ice_true_ and
      // boiling_true_, which are not created until further down. A signal sent before that would
      // go through unset pointers.
      connect(row.kind, &QComboBox::currentIndexChanged, this, [this, r] { show_row(r); });
      for (QDoubleSpinBox* box : {row.offset, row.read_low, row.read_high})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, r] { show_row(r); });
    }
    grid_->setColumnStretch(6, 1);
    layout->addLayout(grid_);

    auto* guide = new QGroupBox("Two points: ice water, then boiling water");
    auto* steps = new QGridLayout(guide);
    steps->addWidget(
        wrapped("1. Put the sensors set to \"two points\" into ice water: a glass of crushed "
                "ice topped up with cold water, stirred, for a minute. Water with ice in it "
                "is at"),
        0, 0, 1, 3);
    ice_true_ = degrees_box("ice_true", 2);
    steps->addWidget(ice_true_, 0, 3);
    auto* take_ice = new QPushButton("Take the ice-water readings");
    take_ice->setObjectName("take_ice");
    steps->addWidget(take_ice, 0, 4);
    steps->addWidget(
        wrapped("2. Then into water boiling hard (the sensor in the water, off the pot's "
                "bottom). At the day's air pressure of"),
        1, 0);
    pressure_ = new QDoubleSpinBox;
    pressure_->setObjectName("pressure");
    pressure_->setRange(50, 120);
    pressure_->setDecimals(2);
    pressure_->setSuffix(" kPa");
    steps->addWidget(pressure_, 1, 1);
    steps->addWidget(new QLabel("water boils at"), 1, 2);
    boiling_true_ = degrees_box("boiling_true", 2);
    steps->addWidget(boiling_true_, 1, 3);
    auto* take_boiling = new QPushButton("Take the boiling-water readings");
    take_boiling->setObjectName("take_boiling");
    steps->addWidget(take_boiling, 1, 4);
    pressure_from_ = wrapped({}, "pressure_from");
    pressure_from_->setStyleSheet("color: #606060");
    steps->addWidget(pressure_from_, 2, 0, 1, 5);
    steps->setColumnStretch(0, 1);
    layout->addWidget(guide);
    status_ = wrapped({}, "calibration_status");
    layout->addWidget(status_);
    problems_ = wrapped({}, "calibration_problems");
    problems_->setStyleSheet("color: #b00000");
    layout->addWidget(problems_);
    layout->addStretch();

    takes_ = {take_ice, take_boiling};
    connect(take_ice, &QPushButton::clicked, this, [this] { take(false); });
    connect(take_boiling, &QPushButton::clicked, this, [this] { take(true); });
    // This works one way: a new pressure recomputes the boiling point, while a boiling point typed
    // by hand stays until the pressure changes again.
    connect(pressure_, &QDoubleSpinBox::valueChanged, this,
            [this](double kpa) { boiling_true_->setValue(water_boiling_point(kpa)); });
    for (QDoubleSpinBox* box : {ice_true_, boiling_true_})
      connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
        // All rows share the two true temperatures, so a change to either can alter each two-point
        // correction.
        for (int r = 0; r < kSensorRoles; ++r) show_row(r);
      });
    poll_ = new QTimer(this);
    poll_->setInterval(250);
    connect(poll_, &QTimer::timeout, this, [this] { show_readings(); });
  }

  ~CalibrationPage() override { stop_watching(); }

  void initializePage() override {
    // The next page writes the files as it opens, so the button says so here. Both ways out,
    // cleanupPage and an accepted validatePage, put the standard text back.
    wizard()->setButtonText(QWizard::NextButton, "Write");
    const SetupChoice& choice = wizard_.choice();
    std::string problem;
    const std::optional<LoggerConfig> old = current_logger_config(problem);
    status_->setText(
        problem.empty()
            ? QString()
            : QString("%1 cannot be used as it is (%2): it is written afresh and kept beside "
                      "as %1.bak; \"as it is\" is no correction.")
                  .arg(kConfigName, q(problem)));
    problems_->clear();
    said_ = {};
    for (int r = 0; r < kSensorRoles; ++r) {
      Row& row = rows_[static_cast<std::size_t>(r)];
      const SensorRef& sensor = choice.sensors[static_cast<std::size_t>(r)];
      const bool used = sensor.kind != SensorRef::Kind::none;
      // Looked up by the sensor and not by the role's field, so "as it is" shows a sensor's
      // correction even after it has moved to another role.
      row.existing = old ? correction_in(*old, sensor) : Calibration{};
      row.sensor->setText(q(sensor.text()));
      row.now->setText("reading…");
      for (QWidget* w :
           std::initializer_list<QWidget*>{row.role, row.sensor, row.now, row.kind, row.offset,
                                           row.read_low, row.read_high, row.effect})
        w->setVisible(used);
      // A role without a sensor must hold no watch: a null watch is how validatePage, take() and
      // show_readings() know to skip the row.
      row.watch.reset();
      if (used) {
        row.watch = std::make_unique<SensorWatch>(SensorTree(wizard_.places().root), sensor);
        set_row(r, choice.corrections[static_cast<std::size_t>(r)]);
      }
    }
    find_pressure();
    poll_->start();
  }

  void cleanupPage() override {
    stop_watching();
    // A temporary QWizard is asked for the standard text, because this one would answer with the
    // text set above.
    wizard()->setButtonText(QWizard::NextButton, QWizard().buttonText(QWizard::NextButton));
  }

  bool validatePage() override {
    SetupChoice& choice = wizard_.choice();
    QString problems;
    for (int r = 0; r < kSensorRoles; ++r) {
      if (!rows_[static_cast<std::size_t>(r)].watch) continue;
      const SensorCorrection c = correction(r);
      std::string why;
      if (!check_correction(c, why))
        problems += QString("%1: %2\n").arg(sensor_role_name(r), q(why));
      // Stored even when refused, but a refusal keeps the user here, so the result page is reached
      // only with a set in which every row passed. The loop goes on after a refusal so that all
      // the problems show at once.
      choice.corrections[static_cast<std::size_t>(r)] = c;
    }
    problems_->setText(problems.trimmed());
    if (!problems.isEmpty()) return false;
    stop_watching();
    wizard()->setButtonText(QWizard::NextButton, QWizard().buttonText(QWizard::NextButton));
    return true;
  }

  // Next stays closed while take() is averaging, since leaving the page drops the watches it is
  // about to ask.
  bool isComplete() const override { return !taking_; }

 private:
  // One role's widgets and state. Qt's parent tree owns the widgets once they are laid out; the
  // row itself owns only the watch.
  struct Row {
    QLabel *role, *sensor, *now, *effect;
    QComboBox* kind;
    QDoubleSpinBox *offset, *read_low, *read_high;
    Calibration existing;
    std::unique_ptr<SensorWatch> watch;  // while the page shows
  };

  // The range and decimals apply to values set by code as well: a mean of 0.0628 put into a box
  // with three decimals becomes 0.063, and that is what correction() reads back.
  static QDoubleSpinBox* degrees_box(const QString& name, int decimals) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setRange(-55, 150);
    box->setDecimals(decimals);
    box->setSuffix(" °C");
    box->setMinimumWidth(100);
    return box;
  }

  // Fills every field whatever the kind, from disabled boxes too. The true temperatures come from
  // the two boxes the rows share and not from the row.
  SensorCorrection correction(int r) const {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    SensorCorrection c;
    c.kind = static_cast<SensorCorrection::Kind>(row.kind->currentIndex());
    c.offset = row.offset->value();
    c.read_low = row.read_low->value();
    c.true_low = ice_true_->value();
    c.read_high = row.read_high->value();
    c.true_high = boiling_true_->value();
    return c;
  }

  void set_row(int r, const SensorCorrection& c) {
    Row& row = rows_[static_cast<std::size_t>(r)];
    row.offset->setValue(c.offset);
    // For the other kinds the two reading boxes keep what they hold, so a correction that does not
    // use them cannot overwrite a reading already taken.
    if (c.kind == SensorCorrection::Kind::two_points) {
      row.read_low->setValue(c.read_low);
      row.read_high->setValue(c.read_high);
    }
    row.kind->setCurrentIndex(static_cast<int>(c.kind));
    // Called outright, since setting a value or an index that is already there sends no signal.
    show_row(r);
  }

  // The row's boxes for its kind, and what its correction does (or why the logger would refuse
  // it), on the reading now.
  void show_row(int r) {
    Row& row = rows_[static_cast<std::size_t>(r)];
    const SensorCorrection c = correction(r);
    row.offset->setEnabled(c.kind == SensorCorrection::Kind::offset);
    row.read_low->setEnabled(c.kind == SensorCorrection::Kind::two_points);
    row.read_high->setEnabled(c.kind == SensorCorrection::Kind::two_points);
    // "As it is" shows the correction found in the file and needs no check, so it always has a
    // value here. The other kinds go through check_correction, and `why` is shown when it returns
    // nothing.
    std::string why;
    std::optional<Calibration> checked =
        c.kind == SensorCorrection::Kind::keep ? row.existing : check_correction(c, why);
    row.effect->setStyleSheet(checked ? "" : "color: #b00000");
    if (!checked) {
      row.effect->setText(q(why));
      return;
    }
    QString text = q(correction_effect(*checked));
    // The worked example is added only for a good reading and a correction that changes something:
    // with an offset of 0.50, a sensor at 20.00 shows "20.00 °C is written as 20.50 °C".
    const std::optional<Reading> now = row.watch ? row.watch->latest() : std::nullopt;
    if (!checked->identity() && now && now->celsius)
      text += QString(": %1 °C is written as %2 °C")
                  .arg(*now->celsius, 0, 'f', 2)
                  .arg(checked->apply(*now->celsius), 0, 'f', 2);
    if (c.kind == SensorCorrection::Kind::keep && !checked->identity())
      text = QString("as %1 has it: ").arg(kConfigName) + text;
    row.effect->setText(text);
  }

  void show_readings() {
    for (int r = 0; r < kSensorRoles; ++r) {
      Row& row = rows_[static_cast<std::size_t>(r)];
      if (!row.watch) continue;
      row.now->setText(reading_text(*row.watch, 3));
      // The effect line quotes the current reading, so it is rebuilt on each tick and not just
      // when a box changes.
      show_row(r);
    }
    if (pressure_sensor_) {
      const PressureReading p = pressure_sensor_->latest();
      if (p.measured || !p.problem.empty()) {
        // The first measurement or problem ends the watching, so later ticks cannot overwrite a
        // pressure the user has typed. `p` is a copy and stays usable after the reset.
        pressure_sensor_.reset();
        if (p.measured) {
          pressure_->setValue(p.kpa);
          pressure_from_->setText(
              QString("The air pressure as %1 reads it now.").arg(q(pressure_name_)));
        } else {
          // The pressure box still holds the fixed value that find_pressure() put there, so there
          // is a boiling point to work with.
          pressure_from_->setText(QString("%1: %2 (the pressure_kpa of estimates.conf).")
                                      .arg(q(pressure_name_), q(p.problem)));
        }
      }
    }
  }

  // The day's air pressure: the sensor estimates.conf names (read on a thread of its own), or
  // the file's fixed value; the boiling point follows it, and both can be changed here.
  void find_pressure() {
    pressure_sensor_.reset();
    // Replaced only by a successful read: with the file absent or refused its defaults stand, and
    // a pressure is set below in each case.
    EstimatesConfig config;
    QString from =
        "No estimates.conf here: the standard air pressure. Put in the day's (from "
        "a barometer or the weather service's station pressure, not sea level).";
    try {
      if (const auto read = read_estimates_config("estimates.conf")) {
        config = *read;
        from = "The pressure_kpa of estimates.conf; put in the day's if it is not.";
      }
    } catch (const Failure& f) {
      from =
          QString("estimates.conf cannot be used (%1): the standard air pressure.").arg(f.what());
    }
    pressure_->setValue(config.pressure_kpa);
    // Set as well as the pressure, because an unchanged pressure sends no signal and a boiling
    // point edited on an earlier visit would otherwise stay.
    boiling_true_->setValue(water_boiling_point(config.pressure_kpa));
    if (!config.pressure_sensor.empty()) {
      const std::string& root = wizard_.places().root;
      pressure_name_ = config.pressure_sensor;
      // The root "/" is turned into an empty prefix, giving "/sys" and not "//sys"; a root of
      // "/tmp/tree" gives "/tmp/tree/sys".
      pressure_sensor_ = std::make_unique<AirPressure>(config.pressure_kpa, config.pressure_sensor,
                                                       (root == "/" ? "" : root) + "/sys");
      from = QString("Reading %1…").arg(q(pressure_name_));
    }
    pressure_from_->setText(from);
  }

  // The readings of every sensor set to two points over the next few seconds, averaged into
  // its ice-water or boiling-water reading.
  void take(bool boiling) {
    // The rows are settled at the click and copied into the timer's job; the other kinds of
    // correction have no use for these readings.
    std::vector<int> rows;
    for (int r = 0; r < kSensorRoles; ++r)
      if (rows_[static_cast<std::size_t>(r)].watch &&
          correction(r).kind == SensorCorrection::Kind::two_points)
        rows.push_back(r);
    if (rows.empty()) {
      status_->setText("Set the sensors in the water to \"two points\" first.");
      return;
    }
    // Only reads that begin from here on count: one begun before the click may have caught the
    // sensor on its way into the water.
    const auto since = SensorWatch::Clock::now();
    const auto span = wizard_.places().average_for;
    // Shuts both take buttons, Back and Next, so that no second take overlaps this one and the
    // watches stay until the timer fires.
    set_taking(true);
    status_->setText(QString("Averaging the readings in %1 for %2 s…")
                         .arg(boiling ? "boiling water" : "ice water")
                         .arg(static_cast<double>(span.count()) / 1000, 0, 'g', 3));
    const QPointer<CalibrationPage> self(this);
    // Waiting by timer keeps the window and the live readings going. The rows, the start time and
    // the kind of water are copied, since take() has returned by the time this runs.
    QTimer::singleShot(span, this, [this, self, rows, since, boiling] {
      if (!self) return;
      QString said = boiling ? "In boiling water:" : "In ice water:";
      for (int r : rows) {
        Row& row = rows_[static_cast<std::size_t>(r)];
        if (!row.watch) continue;
        const SensorWatch::Average a = row.watch->average_since(since);
        said += QString(" %1 ").arg(sensor_role_name(r));
        // Either reads failed, and a.error holds the last cause, or no read begun since the click
        // has ended yet, and the error is empty. The reading box keeps its earlier value in both
        // cases.
        if (!a.celsius) {
          said += QString("gave no reading (%1);").arg(a.error.empty() ? "no answer" : q(a.error));
          continue;
        }
        (boiling ? row.read_high : row.read_low)->setValue(*a.celsius);
        // The spread tells whether the sensor had settled: readings from 99.2 to 99.6 span 0.4,
        // above the 0.3 allowed, and the text asks for another take. The mean is put into the box
        // all the same.
        said += QString("%1 °C (%2 readings, %3 to %4%5);")
                    .arg(*a.celsius, 0, 'f', 3)
                    .arg(a.readings)
                    .arg(a.low, 0, 'f', 3)
                    .arg(a.high, 0, 'f', 3)
                    .arg(a.high - a.low > 0.3 ? ", not settled yet: take it again" : "");
      }
      // Each row's part ends in a semicolon; the last one gives way to the full stop.
      said.chop(1);
      // Ice and boiling water have a slot each, so a repeated take replaces its own line and
      // leaves the other one showing.
      said_[boiling ? 1 : 0] = said + ".";
      status_->setText((said_[0] + "\n" + said_[1]).trimmed());
      set_taking(false);
    });
  }

  void set_taking(bool taking) {
    taking_ = taking;
    for (QPushButton* b : takes_) b->setEnabled(!taking);
    wizard()->button(QWizard::BackButton)->setEnabled(!taking);
    emit completeChanged();
  }

  void stop_watching() {
    poll_->stop();
    for (Row& row : rows_) row.watch.reset();
    pressure_sensor_.reset();
  }

  SetupWizard& wizard_;
  QGridLayout* grid_;
  std::array<Row, kSensorRoles> rows_{};
  QDoubleSpinBox *ice_true_, *pressure_, *boiling_true_;
  QLabel *pressure_from_, *status_, *problems_;
  std::array<QPushButton*, 2> takes_{};
  QTimer* poll_;
  std::unique_ptr<AirPressure> pressure_sensor_;
  std::string pressure_name_;
  std::array<QString, 2> said_;  // what the latest ice-water and boiling-water takes gave
  bool taking_ = false;
};

// ---- The result: the files written, and a dry run of them against the simulated column.
class ResultPage : public QWizardPage {
 public:
  explicit ResultPage(SetupWizard& wizard) : wizard_(wizard) {
    setTitle("Written, and tried on the simulated column");
    setSubTitle(
        "The working folder now holds these files. The dry run below is the controller "
        "with these settings on a simulated column, in virtual time.");
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit;
    text_->setObjectName("result");
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(text_);
    start_ = new QCheckBox(
        "When finished, start column-logger (it writes keeper.log here) and "
        "column-controller in this folder");
    start_->setObjectName("start_when_finished");
    start_->setChecked(true);
    layout->addWidget(start_);
    layout->addWidget(
        wrapped("Check the thresholds under \"Tunes\" before the first batch, then "
                "press \"Старт системы\"."));
    setFinalPage(true);
  }

  void initializePage() override {
    QString text;
    // False on each entry until the write and the dry run have both ended without an exception.
    // Finish and start_when_finished() hang on it, so a failed setup starts no programs.
    ok_ = false;
    try {
      for (const std::string& line : write_setup(wizard_.choice(), wizard_.places().number_format))
        text += q(line) + "\n";
      const std::string summary = dry_run_summary();
      text += "\ncolumn-sim plant --type liquid:\n" + q(summary);
      // The leading newline ties the match to the start of a line in the summary.
      if (summary.find("\nproduct: 0.00 l") != std::string::npos) {
        text +=
            "\nNo product in the dry run: the thresholds are as they were (the defaults on a "
            "first start). Set them under \"Tunes\" and try again with column-sim plant "
            "before a batch.\n";
      }
      ok_ = true;
    } catch (const std::exception& e) {
      text += QString("Not written: %1").arg(e.what());
    }
    text_->setPlainText(text);
  }

  // No completeChanged is needed here: QWizard asks after initializePage has run.
  bool isComplete() const override { return ok_; }
  bool start_when_finished() const { return ok_ && start_->isChecked(); }

 private:
  SetupWizard& wizard_;
  QPlainTextEdit* text_;
  QCheckBox* start_;
  bool ok_ = false;
};

}  // namespace

SetupWizard::SetupWizard(SetupPlaces places, QWidget* parent)
    : QWizard(parent), places_(std::move(places)) {
  setWindowTitle("column-setup");
  setWizardStyle(QWizard::ClassicStyle);
  // places_ has to be set by now, as it is in the initialiser list, because OutputsPage looks for
  // ports in its constructor. setPage hands each page over to the wizard, which deletes it.
  setPage(outputs_page, new OutputsPage(*this));
  setPage(relay_check_page, new RelayCheckPage(*this));
  setPage(roles_page, new RolesPage(*this));
  setPage(calibration_page, new CalibrationPage(*this));
  setPage(result_page, new ResultPage(*this));
  // The files are written as the last page opens, so there is no step left to go back from.
  setOption(QWizard::NoBackButtonOnLastPage);
  resize(760, 520);
}

SetupWizard::~SetupWizard() = default;

bool SetupWizard::start_when_finished() const {
  // ResultPage is local to this file and page() returns the base class, hence the cast; without
  // such a page the answer is false.
  const auto* result = dynamic_cast<const ResultPage*>(page(result_page));
  return result != nullptr && result->start_when_finished();
}

}  // namespace column
