#include "setup/wizard/setup_wizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/failure.h"
#include "platform/relays/output_config.h"
#include "platform/relays/port_outputs.h"

namespace column {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* wrapped(const QString& text, const char* name = nullptr) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

// Runs `job` on the GUI thread of `target`, unless the target has gone meanwhile.
template <typename F>
void post(QObject* target, F job) {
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
    find();
  }

  bool isComplete() const override {
    const int row = list_->currentRow();
    return row >= 0 && found_[static_cast<std::size_t>(row)].usable;
  }

  bool validatePage() override {
    SetupChoice& choice = wizard_.choice();
    choice.port = found_[static_cast<std::size_t>(list_->currentRow())];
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
    list_->setCurrentRow(first_usable >= 0 ? first_usable : found_.empty() ? -1 : 0);
    show_selected();
  }

  void show_selected() {
    const int row = list_->currentRow();
    const OutputCandidate* c = row >= 0 ? &found_[static_cast<std::size_t>(row)] : nullptr;
    lines_box_->setVisible(c != nullptr && c->kind == "gpio");
    active_low_->setEnabled(c != nullptr && c->kind != "parport");
    if (c != nullptr) {
      if (c->kind == "gpio") {
        for (QSpinBox* spin : line_spins_) spin->setRange(0, std::max(0, c->lines - 1));
      }
      access_->setText(c->usable ? QString("This account may use %1.").arg(q(c->device))
                                 : QString("%1: %2. To give access: %3.")
                                       .arg(q(c->device), q(c->why_not), q(c->access_step)));
    }
    emit completeChanged();
  }

  SetupWizard& wizard_;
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

  ~RelayCheckPage() override {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }

  void initializePage() override {
    log_->clear();
    cold_->setChecked(false);
  }

  bool isComplete() const override { return !running_; }

 private:
  void start() {
    if (worker_.joinable()) worker_.join();
    log_->clear();
    std::unique_ptr<PortOutput> port;
    try {
      OutputConfig config =
          parse_output_config(outputs_file_text(wizard_.choice()), "the chosen port");
      // On a laid-out tree the check drives the tree's own nodes, never a device of this
      // machine that happens to have the same label.
      const std::string& root = wizard_.places().root;
      if (root != "/") {
        const std::string node = root + wizard_.choice().port.device;
        if (config.kind == OutputKind::gpio) config.gpio_chip = node;
        if (config.kind == OutputKind::parport) config.parport_device = node;
        if (config.kind == OutputKind::hidrelay)
          throw Failure("a relay board is found by hidapi, outside the tree " + root);
      }
      port = make_port_output(config);
    } catch (const Failure& failure) {
      log_->addItem(QString("The check cannot drive this port here: %1").arg(failure.what()));
      return;
    }
    set_running(true);
    const QPointer<RelayCheckPage> self(this);
    worker_ = std::thread([this, self, port = std::move(port)]() mutable {
      relay_check(
          *port, wizard_.places().relay_on,
          [&](int pin, const std::string& failure) {
            const QString text = failure.empty() ? QString("pin %1 on").arg(pin)
                                                 : QString("pin %1: %2").arg(pin).arg(q(failure));
            post(this, [self, text] {
              if (self) self->log_->addItem(text);
            });
          },
          [this] { return stop_.load(); });
      port.reset();  // all pins off, the device let go
      post(this, [self] {
        if (!self) return;
        self->log_->addItem("done: every pin is off again");
        self->set_running(false);
      });
    });
  }

  void set_running(bool running) {
    running_ = running;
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
    for (QComboBox* box : sensors_) connect(box, &QComboBox::activated, problems_, &QLabel::clear);
    auto* right = new QVBoxLayout;
    right->addLayout(sensors);
    right->addWidget(problems_);
    right->addStretch();
    layout->addLayout(relays);
    layout->addSpacing(24);
    layout->addLayout(right, 1);
  }

  ~RolesPage() override { stop_reading(); }

  void initializePage() override {
    wizard()->setButtonText(QWizard::NextButton, "Write");
    const SensorTree tree(wizard_.places().root);
    found_ = tree.find_all();
    for (int r = 0; r < kSensorRoles; ++r) {
      QComboBox* box = sensors_[static_cast<std::size_t>(r)];
      box->clear();
      box->addItem("none");
      for (const auto& f : found_) box->addItem(q(f.sensor.text()));
      box->setCurrentIndex(r < static_cast<int>(found_.size()) ? r + 1 : 0);
    }
    start_reading();
  }

  void cleanupPage() override {
    stop_reading();
    wizard()->setButtonText(QWizard::NextButton, QWizard().buttonText(QWizard::NextButton));
  }

  bool validatePage() override {
    SetupChoice& choice = wizard_.choice();
    for (int r = 0; r < kPinRoles; ++r) {
      const int index = pins_[static_cast<std::size_t>(r)]->currentIndex();
      choice.pins[static_cast<std::size_t>(r)] = index == 0 ? 0 : index + 1;
    }
    for (int r = 0; r < kSensorRoles; ++r) {
      const int index = sensors_[static_cast<std::size_t>(r)]->currentIndex();
      choice.sensors[static_cast<std::size_t>(r)] =
          index <= 0 ? SensorRef{} : found_[static_cast<std::size_t>(index - 1)].sensor;
    }
    choice.logger_program = wizard_.places().logger_program;
    const std::vector<std::string> problems = choice_problems(choice);
    QString text;
    for (const std::string& p : problems) text += q(p) + "\n";
    problems_->setText(text.trimmed());
    if (!problems.empty()) return false;
    stop_reading();
    wizard()->setButtonText(QWizard::NextButton, QWizard().buttonText(QWizard::NextButton));
    return true;
  }

 private:
  // A 1-Wire read takes most of a second: the readings come from a thread of their own.
  void start_reading() {
    stop_reading();
    stop_ = false;
    const QPointer<RolesPage> self(this);
    reader_ = std::thread([this, self, root = wizard_.places().root, found = found_] {
      const SensorTree tree(root);
      while (!stop_) {
        std::vector<QString> texts;
        for (const auto& f : found) {
          const Reading r = tree.read(f.sensor);
          char value[32];
          std::snprintf(value, sizeof value, "%.2f °C", r.celsius.value_or(0));
          texts.push_back(q(f.sensor.text()) + "   " + (r.celsius ? QString(value) : q(r.error)));
        }
        post(this, [self, texts] {
          if (self) self->show_readings(texts);
        });
        for (int i = 0; i < 10 && !stop_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }

  void stop_reading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

  void show_readings(const std::vector<QString>& texts) {
    for (QComboBox* box : sensors_) {
      for (std::size_t i = 0; i < texts.size() && static_cast<int>(i) + 1 < box->count(); ++i)
        box->setItemText(static_cast<int>(i) + 1, texts[i]);
    }
  }

  SetupWizard& wizard_;
  std::vector<SensorTree::Found> found_;
  std::array<QComboBox*, kPinRoles> pins_{};
  std::array<QComboBox*, kSensorRoles> sensors_{};
  QLabel* problems_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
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
    ok_ = false;
    try {
      for (const std::string& line : write_setup(wizard_.choice(), wizard_.places().number_format))
        text += q(line) + "\n";
      const std::string summary = dry_run_summary();
      text += "\ncolumn-sim plant --type liquid:\n" + q(summary);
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
  setPage(outputs_page, new OutputsPage(*this));
  setPage(relay_check_page, new RelayCheckPage(*this));
  setPage(roles_page, new RolesPage(*this));
  setPage(result_page, new ResultPage(*this));
  setOption(QWizard::NoBackButtonOnLastPage);
  resize(760, 520);
}

SetupWizard::~SetupWizard() = default;

bool SetupWizard::start_when_finished() const {
  const auto* result = dynamic_cast<const ResultPage*>(page(result_page));
  return result != nullptr && result->start_when_finished();
}

}  // namespace column
