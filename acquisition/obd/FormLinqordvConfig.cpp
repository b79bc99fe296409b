/*
 * Builds the OBD-II dialog and drives the vehicle link through the module's binding, arvil_. The
 * constructor makes and translates the pages; the first show then queues ShowSequence, which loads
 * the settings, connects, fills the lists and starts the status timer. From then on the timer
 * probes the link and refreshes the labels. vehicle_ is the shared record: the VIN field and the
 * combo boxes change it, and BtnUseClick hands it to the binding and reconnects. loopRunning_
 * holds off the timer and closing while a channel loop runs, and done() saves the state and resets
 * the link.
 */
#include "obd/FormLinqordvConfig.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "FileOps.h"
#include "QtText.h"
#include "framework/AcqText.h"
#include "obd/ArvilInterface.h"
#include "obd/LinqordvAcqSysType.h"
#include "obd/ObdWindows.h"
#include "vehicle/ConfigFiles.h"

namespace talmik7::obd {

namespace {

// The device's web credential from the user's configuration ("user:password").
class ConfiguredCredential : public DeviceCredentialSource {
 public:
  // Reads the file anew on each call and splits at the first colon, so a password may itself
  // contain colons: "a:b:c" gives user "a" and password "b:c". On failure user and password are
  // left untouched and problem says why.
  bool Credential(std::string& user, std::string& password, std::string& problem) override {
    std::string secret;
    if (!arvil::ReadSecretFile(arvil::DeviceCredentialFile(), secret, problem)) return false;
    const std::size_t colon = secret.find(':');
    if (colon == std::string::npos) {
      problem = arvil::DeviceCredentialFile() + " holds no \"user:password\"";
      return false;
    }
    user = secret.substr(0, colon);
    password = secret.substr(colon + 1);
    return true;
  }
};

// A label showing "---" until the first status tick puts a real value in.
QLabel* Value(QWidget* parent, const char* name) {
  auto* l = new QLabel("---", parent);
  l->setObjectName(name);
  return l;
}

// Selects the first entry equal to the text, letter case ignored. Without a match the index
// becomes -1, so the box shows no choice instead of a wrong one; the readers of the boxes take -1
// as an empty string.
void SelectText(QComboBox* box, const std::string& text) {
  int found = -1;
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).compare(Q(text), Qt::CaseInsensitive) == 0) {
      found = i;
      break;
    }
  box->setCurrentIndex(found);
}

}  // namespace

QString TFormLinqordvConfig::T(int id, const char* english) const { return AcqQText(id, english); }

// Makes no connection; that waits for ShowSequence. The pages have to be built before Translate,
// which uses the widgets it looks up without testing them for null.
TFormLinqordvConfig::TFormLinqordvConfig(QWidget* owner, Linqordv& module)
    : QDialog(owner),
      module_(module),
      arvil_(module.Binding()),
      credentials_(std::make_unique<ConfiguredCredential>()) {
  setObjectName("FormLinqordvConfig");
  setWindowTitle("Quendal Obrix - OBDII");
  setFixedSize(kWidth, kHeight);
  PCConfig = new QTabWidget(this);
  PCConfig->setObjectName("PCConfig");
  PCConfig->setGeometry(8, 8, kWidth - 16, kHeight - 48);
  auto* config = new QWidget;
  auto* channels = new QWidget;
  auto* codes = new QWidget;
  // Translate sets the tab texts by index 0, 1 and 2, so it depends on this order.
  PCConfig->addTab(config, "Config");
  PCConfig->addTab(channels, "Channels");
  PCConfig->addTab(codes, "Trouble Codes");
  BuildConfigPage(config);
  BuildChannelPage(channels);
  BuildCodesPage(codes);
  BtnClose = new QPushButton("Close", this);
  BtnClose->setObjectName("BtnClose");
  BtnClose->setGeometry(kWidth / 2 - 40, kHeight - 34, 80, 26);
  // accept() ends in done(), where the settings are saved and the link is reset.
  QObject::connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
  BtnDebug = new QPushButton("D", this);
  BtnDebug->setObjectName("BtnDebug");
  BtnDebug->setGeometry(kWidth - 22, kHeight - 22, 17, 17);
  BtnDebug->hide();
  // Only the interval is set here; ShowSequence starts the timer once the link has been tried.
  TmrStatus.setInterval(kStatusTickMs);
  QObject::connect(&TmrStatus, &QTimer::timeout, this, &TFormLinqordvConfig::TmrStatusTimer);
  arvil_.GetCurrentVehicle(&vehicle_);
  arvil_.ApplyVehicleSearch(&vehicle_);
  Translate();
}

// The page window was given a plain pointer to credentials_, so it is deleted here, before the
// members are destroyed.
TFormLinqordvConfig::~TFormLinqordvConfig() {
  TmrStatus.stop();
  CloseDevicePage();
}

// Lays out the status, vehicle and device boxes plus three message boxes that start hidden.
// GBoxVinWarn and GBoxConnectHelp occupy the same place, so at most one of them should show;
// ShowConnectHelp sees to that.
void TFormLinqordvConfig::BuildConfigPage(QWidget* page) {
  auto* status = new QGroupBox("Status", page);
  status->setObjectName("GroupBox2");
  status->setGeometry(8, 8, 290, 170);
  auto* form = new QFormLayout(status);
  LblOBDIIConnect = Value(status, "LblOBDIIConnect");
  LblPCMConnect = Value(status, "LblPCMConnect");
  LblARVILVersion = Value(status, "LblARVILVersion");
  LblPcmvin = Value(status, "LblPcmvin");
  LblPcmvin->setToolTip("Double-Click to copy into text box on the right.");
  form->addRow(new QLabel("Obrix-OBDII:"), LblOBDIIConnect);
  form->addRow(new QLabel("PCM:"), LblPCMConnect);
  form->addRow(new QLabel("ARVIL Version:"), LblARVILVersion);
  form->addRow(new QLabel("PCM VIN:"), LblPcmvin);
  BtnInfo = new QPushButton("Export Info", status);
  BtnInfo->setObjectName("BtnInfo");
  form->addRow(BtnInfo);
  QObject::connect(BtnInfo, &QPushButton::clicked, this, &TFormLinqordvConfig::BtnInfoClick);

  GBoxVinWarn = new QGroupBox(page);
  GBoxVinWarn->setObjectName("GBoxVinWarn");
  GBoxVinWarn->setGeometry(8, 186, 290, 90);
  auto* warn = new QHBoxLayout(GBoxVinWarn);
  auto* icon = new QLabel(GBoxVinWarn);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  warn->addWidget(icon);
  auto* warnText =
      new QLabel("The Internal PCM Vin does not match selected Vin, please verify vehicle data and reconnect.");
  warnText->setObjectName("Lbl04");
  warnText->setWordWrap(true);
  warn->addWidget(warnText, 1);
  GBoxVinWarn->hide();

  auto* vehicle = new QGroupBox("Vehicle Selection", page);
  vehicle->setObjectName("GroupBox1");
  vehicle->setToolTip("On VIN or vehicle update please reconnect to verify changes.");
  vehicle->setGeometry(306, 8, 290, 270);
  auto* vform = new QFormLayout(vehicle);
  TxtVin = new QLineEdit(vehicle);
  TxtVin->setObjectName("TxtVin");
  TxtVin->setToolTip("Double-Click Vin on left to copy it here");
  vform->addRow(new QLabel("VIN:"), TxtVin);
  // The activated signal comes from the user's choice alone, so FillVehicleLists can clear and
  // refill the boxes without calling VehicleChanged again.
  auto combo = [&](const char* name, const char* label) {
    auto* box = new QComboBox(vehicle);
    box->setObjectName(name);
    vform->addRow(new QLabel(label), box);
    QObject::connect(box, &QComboBox::activated, this, [this, box](int) { VehicleChanged(box); });
    return box;
  };
  CmbMake = combo("CmbMake", "Make:");
  CmbModel = combo("CmbModel", "Model:");
  CmbYear = combo("CmbYear", "Year:");
  CmbType = combo("CmbType", "Type:");
  CmbSubtype = combo("CmbSubtype", "Subtype:");
  BtnUse = new QPushButton("Reconnect", vehicle);
  BtnUse->setObjectName("BtnUse");
  vform->addRow(BtnUse);
  QObject::connect(BtnUse, &QPushButton::clicked, this, &TFormLinqordvConfig::BtnUseClick);
  // Keeps the record in step with every change of the text, so the entered VIN needs no separate
  // read when reconnecting.
  QObject::connect(TxtVin, &QLineEdit::textChanged, this, [this](const QString& t) { vehicle_.enteredVin = S(t); });
  // The lists are enumerated again once editing ends, by Enter or by leaving the field, and not at
  // each keystroke.
  QObject::connect(TxtVin, &QLineEdit::editingFinished, this, &TFormLinqordvConfig::FillVehicleLists);

  auto* device = new QGroupBox("Configuration", page);
  device->setObjectName("Configuration");
  device->setGeometry(306, 286, 290, 120);
  auto* dform = new QFormLayout(device);
  TxtSN = new QLineEdit(device);
  TxtSN->setObjectName("TxtSN");
  dform->addRow(new QLabel("Serial Number:"), TxtSN);
  BtnFirmware = new QPushButton("Update Firmware", device);
  BtnFirmware->setObjectName("BtnFirmware");
  BtnNetwork = new QPushButton("Network Configuration", device);
  BtnNetwork->setObjectName("BtnNetwork");
  dform->addRow(BtnFirmware);
  dform->addRow(BtnNetwork);
  // The path goes directly behind the device's address in DevicePageUrl, so it must begin with a
  // slash.
  QObject::connect(BtnFirmware, &QPushButton::clicked, this, [this] { OpenDevicePage("/cgi-bin/updatefirmware"); });
  QObject::connect(BtnNetwork, &QPushButton::clicked, this, [this] { OpenDevicePage("/cgi-bin/bootparam"); });

  GBoxVersionError = new QGroupBox(page);
  GBoxVersionError->setObjectName("GBoxVersionError");
  GBoxVersionError->setGeometry(8, 286, 290, 120);
  auto* err = new QGridLayout(GBoxVersionError);
  auto* errIcon = new QLabel(GBoxVersionError);
  errIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  err->addWidget(errIcon, 0, 0);
  auto* errText =
      new QLabel("Version variance detected. Obrix-OBDII can not operate properly. Please update libArvil.so version.");
  errText->setObjectName("Lbl12");
  errText->setWordWrap(true);
  err->addWidget(errText, 0, 1);
  LblVersionError = new QLabel(GBoxVersionError);
  LblVersionError->setObjectName("LblVersionError");
  LblVersionError->setWordWrap(true);
  err->addWidget(LblVersionError, 1, 0, 1, 2);
  GBoxVersionError->hide();

  // In the VIN warning's place: the warning means nothing without a connection.
  GBoxConnectHelp = new QGroupBox(page);
  GBoxConnectHelp->setObjectName("GBoxConnectHelp");
  GBoxConnectHelp->setGeometry(8, 186, 290, 90);
  auto* help = new QHBoxLayout(GBoxConnectHelp);
  auto* helpIcon = new QLabel(GBoxConnectHelp);
  helpIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  help->addWidget(helpIcon, 0, Qt::AlignTop);
  LblConnectHelp = new QLabel(GBoxConnectHelp);
  LblConnectHelp->setObjectName("LblConnectHelp");
  LblConnectHelp->setWordWrap(true);
  LblConnectHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  help->addWidget(LblConnectHelp, 1);
  GBoxConnectHelp->hide();
}

// Names the first thing that stands in the way, in the order the link comes up: library and files,
// then the interface, then the vehicle. A later step means nothing while an earlier one fails.
// With all three in order the text stays empty and the box is hidden. Its height ends at 186 + 94
// = 280, above the version box at 286, or at 186 + 220 = 406, level with that box's lower edge.
void TFormLinqordvConfig::ShowConnectHelp() {
  QString text;
  const std::vector<std::string>& missing = arvil_.MissingFiles();
  if (!arvil_.IsLoaded() || !missing.empty()) {
    QString list;
    // Two missing paths "a" and "b" read "a, b". When the library is not loaded and no path is
    // reported, the library's own name stands in the message.
    for (const std::string& path : missing) list += (list.isEmpty() ? "" : ", ") + Q(path);
    if (list.isEmpty()) list = Q(kArvilFile);
    text = T(2399,
             "The OBD-II interface cannot be used: %1 could not be found. Install the interface's pass-thru driver "
             "and the vehicle library in the program's folder, then press Reconnect.")
               .arg(list);
  } else if (!arvil_.IsInitialized()) {
    text = T(2395,
             "The OBD-II interface did not answer. Check that it is plugged in and switched on, then press "
             "Reconnect.");
    // The binding's own reason goes behind the advice in brackets, when it has one.
    const std::string why = arvil_.GetErrorText();
    if (!why.empty()) text += " (" + Q(why) + ")";
  } else if (!arvil_.IsConnected()) {
    text = T(2393,
             "The interface answers, but no vehicle does. Check the cable to the vehicle, switch the ignition on, "
             "then press Reconnect.");
  }
  LblConnectHelp->setText(text);
  GBoxConnectHelp->setVisible(!text.isEmpty());
  // Both boxes use the same place, and the VIN comparison says nothing without a vehicle.
  if (!text.isEmpty()) GBoxVinWarn->hide();
  // A library that is not there has no version to be at variance with.
  if (!arvil_.IsLoaded()) GBoxVersionError->hide();
  // Down to the version box when that shows, else down to the bottom of the vehicle box's column.
  GBoxConnectHelp->setGeometry(8, 186, 290, GBoxVersionError->isHidden() ? 220 : 94);
}

void TFormLinqordvConfig::BuildCodesPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  MmoCodes = new QPlainTextEdit(page);
  MmoCodes->setObjectName("MmoCodes");
  MmoCodes->setReadOnly(true);
  layout->addWidget(MmoCodes);
  auto* row = new QHBoxLayout;
  BtnRequestCodes = new QPushButton("Request Codes", page);
  BtnRequestCodes->setObjectName("BtnRequestCodes");
  BtnSaveCodes = new QPushButton("Save", page);
  BtnSaveCodes->setObjectName("BtnSaveCodes");
  BtnClearCodes = new QPushButton("Clear Codes", page);
  BtnClearCodes->setObjectName("BtnClearCodes");
  row->addWidget(BtnRequestCodes);
  row->addWidget(BtnSaveCodes);
  row->addWidget(BtnClearCodes);
  layout->addLayout(row);
  QObject::connect(BtnRequestCodes, &QPushButton::clicked, this, &TFormLinqordvConfig::BtnRequestCodesClick);
  QObject::connect(BtnClearCodes, &QPushButton::clicked, this, &TFormLinqordvConfig::BtnClearCodesClick);
  // A path without a dot gets the ending: "codes" becomes "codes.txt", while "codes.log" is kept.
  // An empty path means the file dialog was cancelled.
  QObject::connect(BtnSaveCodes, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), "Text Files (*.txt);;All Files (*)");
    if (!file.isEmpty()) SaveCodesTo(S(file.endsWith(".txt") || file.contains('.') ? file : file + ".txt"));
  });
}

// Replaces the English texts set while building. Widgets without a member are found by object
// name, and the result is used at once, so a changed or missing name here means a null pointer.
void TFormLinqordvConfig::Translate() {
  setWindowTitle(T(1700, "Quendal Obrix - OBDII"));
  PCConfig->setTabText(0, T(1701, "Config"));
  PCConfig->setTabText(1, T(1702, "Channels"));
  PCConfig->setTabText(2, T(1703, "Trouble Codes"));
  findChild<QGroupBox*>("GroupBox2")->setTitle(T(1704, "Status"));
  // The form's row labels have neither a member nor an object name, so they are reached through
  // the field beside them. The result is null when the field's parent has no form layout.
  auto rowLabel = [](QWidget* field) -> QLabel* {
    auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
    return form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
  };
  // Pairs each field with the text id and the English text of its row label; a new form row needs
  // an entry here to be translated.
  const struct {
    QWidget* field;
    int id;
    const char* english;
  } labels[] = {{LblOBDIIConnect, 1705, "Obrix-OBDII:"},
                {LblPCMConnect, 1706, "PCM:"},
                {LblARVILVersion, 1707, "ARVIL Version:"},
                {LblPcmvin, 1708, "PCM VIN:"},
                {TxtVin, 1712, "VIN:"},
                {CmbMake, 1713, "Make:"},
                {CmbModel, 1714, "Model:"},
                {CmbYear, 1715, "Year:"},
                {CmbType, 1717, "Type:"},
                {CmbSubtype, 1718, "Subtype:"},
                {TxtSN, 1721, "Serial Number:"}};
  for (const auto& l : labels)
    if (QLabel* label = rowLabel(l.field)) label->setText(T(l.id, l.english));
  BtnInfo->setText(T(1709, "Export Info"));
  findChild<QLabel*>("Lbl04")->setText(
      T(1710, "The Internal PCM Vin does not match selected Vin, please verify vehicle data and reconnect."));
  findChild<QGroupBox*>("GroupBox1")->setTitle(T(1711, "Vehicle Selection"));
  BtnUse->setText(T(1719, "Reconnect"));
  findChild<QGroupBox*>("Configuration")->setTitle(T(1720, "Configuration"));
  BtnFirmware->setText(T(1722, "Update Firmware"));
  BtnNetwork->setText(T(1723, "Network Configuration"));
  findChild<QLabel*>("Lbl12")->setText(
      T(1724, "Version variance detected. Obrix-OBDII can not operate properly. Please update libArvil.so version."));
  BtnClose->setText(T(1725, "Close"));
  LstvChannels->setHeaderLabels(
      {T(1726, "Name"), T(1727, "Abrev"), T(1728, "Enhanced"), T(1729, "Enabled"), T(1730, "Supported")});
  BtnVerify->setText(T(1731, "Verify"));
  BtnEnable->setText(T(1732, "Enable"));
  BtnDisable->setText(T(1733, "Disable"));
  ChkSupported->setText(T(1735, "Supported"));
  ChkUnsupported->setText(T(1736, "Unsupported"));
  ChkUnknown->setText(T(1737, "Unknown"));
  ChkEnabled->setText(T(1738, "Enabled"));
  ChkDisabled->setText(T(1739, "Disabled"));
  ChkEnhanced->setText(T(1740, "Enhanced"));
  ChkGeneric->setText(T(1741, "Generic"));
  findChild<QLabel*>("Lbl13")->setText(T(1742, "Name Includes:"));
  findChild<QLabel*>("Lbl14")->setText(T(1743, "Abrev Includes:"));
  RdoAnd->setText(T(1744, "And"));
  RdoOr->setText(T(1745, "Or"));
  BtnApplyFilter->setText(T(1746, "Apply"));
  BtnClearFilter->setText(T(1747, "Clear"));
  findChild<QLabel*>("Lbl15")->setText(T(1749, "Save/Load currently enabled active channels to:"));
  RdoDefault->setText(T(1750, "Default Path"));
  RdoActive->setText(T(1751, "Current Run Path"));
  findChild<QLabel*>("Lbl16")->setText(T(1752, "Save enabled channels now:"));
  BtnSaveEnabled->setText(T(1753, "Save"));
  ChkAutosave->setText(T(1754, "Auto-save on Exit"));
  BtnRequestCodes->setText(T(1755, "Request Codes"));
  BtnSaveCodes->setText(T(1756, "Save"));
  BtnClearCodes->setText(T(1757, "Clear Codes"));
  // The inner tabs go by index too: 0 is the filter page and 1 the active channels, as
  // BuildChannelPage adds them.
  if (auto* tabs = findChild<QTabWidget*>("PCChannels")) {
    tabs->setTabText(0, T(1734, "Filter"));
    tabs->setTabText(1, T(1748, "Active Channels"));
  }
}

// Spontaneous show events come from the window system, for instance on restoring a minimized
// window, and must not reconnect the vehicle. The zero timer lets the show finish before the
// connection work occupies the GUI thread; with this as its context, it does not fire once the
// dialog is gone.
void TFormLinqordvConfig::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) QTimer::singleShot(0, this, [this] { ShowSequence(); });
}

// Brings the dialog and the link up from the start. It runs after the dialog is shown and again
// from BtnUseClick when the interface had not been initialized.
void TFormLinqordvConfig::ShowSequence() {
  ObdWindows* windows = dynamic_cast<ObdWindows*>(&arvil_.Host());
  arvil_.Host().ShowStatus(S(T(1761, "Initializing and Configuring ")));
  // The controls must hold the stored settings first: FillChannelList takes its filter from them,
  // and ApplyFilter at the end writes them back.
  LoadSettings();
  arvil_.SetActiveLocation();
  // The module's thread is stopped before the link is reset; BtnUseClick and done() keep the same
  // order.
  module_.StopThread();
  arvil_.Reset();
  arvil_.ConnectVehicle();
  TmrStatus.start();
  // Taken again after connecting, so the VIN comparison below does not work on the record from the
  // constructor.
  arvil_.GetCurrentVehicle(&vehicle_);
  FillVehicleLists();
  FillChannelList();
  // The rows have just been filled in the binding's order, so the remembered directions no longer
  // apply; the next sort of any column starts ascending.
  sortColumn_ = 0;
  std::fill(std::begin(sortDirection_), std::end(sortDirection_), 0);
  // The status tick at the end calls ShowConnectHelp, which hides this warning again when the link
  // is not up.
  GBoxVinWarn->setVisible(vehicle_.enteredVin != vehicle_.readVin);
  const TVersionRecord found = arvil_.FoundVersion();
  // Only major and minor count: with 2.1 expected, a found 2.0 shows the box, while a difference
  // elsewhere in the version does not.
  const bool versionOk =
      found.major == ArvilInterface::kExpectedVersion.major && found.minor == ArvilInterface::kExpectedVersion.minor;
  GBoxVersionError->setVisible(!versionOk);
  if (!versionOk)
    LblVersionError->setText("Expected Version: " + Q(FormatVersion(ArvilInterface::kExpectedVersion)) +
                             " -- Discovered Version: " + Q(FormatVersion(arvil_.FoundVersion())));
  arvil_.Host().HideStatus();
  if (windows) windows->Status().CenterOnOwner();
  ApplyFilter();
  // Called directly so the labels are right at once instead of after the first interval.
  TmrStatusTimer();
}

// Writes vehicle_ into the VIN field and the five boxes. The entries are enumerated anew, then
// each box selects the record's value; a value that is not among the entries leaves its box
// without a choice.
void TFormLinqordvConfig::FillVehicleLists() {
  // Without the block, setText would fire textChanged, whose handler writes to
  // vehicle_.enteredVin, the very string being shown.
  TxtVin->blockSignals(true);
  TxtVin->setText(Q(vehicle_.enteredVin));
  TxtVin->blockSignals(false);
  arvil_.EnumerateVehicleLists(kMakes, kModels, kYears, kTypes, kSubtypes);
  const struct {
    QComboBox* box;
    int kind;
    const std::string& field;
  } lists[] = {{CmbMake, kMakes, vehicle_.make},
               {CmbModel, kModels, vehicle_.model},
               {CmbType, kTypes, vehicle_.type},
               {CmbSubtype, kSubtypes, vehicle_.subtype},
               {CmbYear, kYears, vehicle_.year}};
  for (const auto& l : lists) {
    l.box->clear();
    for (const std::string& entry : arvil_.VehicleList(l.kind)) l.box->addItem(Q(entry));
    SelectText(l.box, l.field);
  }
}

// Starts from the binding's last search, changes the one field the user chose and applies the
// result as the new search, so the other lists can follow.
void TFormLinqordvConfig::VehicleChanged(QComboBox* box) {
  arvil_.GetLastSearch(&vehicle_);
  const std::string chosen = box->currentIndex() >= 0 ? S(box->currentText()) : std::string();
  if (box == CmbMake) {
    // The narrower fields belonged to the previous make. After a change of make only the make is
    // set, and the other four boxes have to be chosen again; a change of model, year, type or
    // subtype leaves the rest alone.
    vehicle_.make = chosen;
    vehicle_.model.clear();
    vehicle_.year.clear();
    vehicle_.type.clear();
    vehicle_.subtype.clear();
  } else if (box == CmbModel) {
    vehicle_.model = chosen;
  } else if (box == CmbYear) {
    vehicle_.year = chosen;
  } else if (box == CmbType) {
    vehicle_.type = chosen;
  } else {
    // CmbSubtype is the only connected box left at this point.
    vehicle_.subtype = chosen;
  }
  arvil_.ApplyVehicleSearch(&vehicle_);
  FillVehicleLists();
}

// Takes the vehicle shown in the boxes as the current one and connects to it. If the interface was
// already up, only the VIN and the rows are renewed; otherwise the whole ShowSequence runs.
void TFormLinqordvConfig::BtnUseClick() {
  // Read before Reset, since afterwards it would no longer tell how the link stood when the button
  // was pressed.
  const bool wasInitialized = arvil_.IsInitialized();
  ObdWindows* windows = dynamic_cast<ObdWindows*>(&arvil_.Host());
  if (windows) windows->Status().CenterOver(this);
  arvil_.Host().ShowStatus("Attemping to Connect to Selected Vehicle");
  // A box without a choice gives an empty string, so the record holds exactly what the boxes show.
  auto selected = [](QComboBox* b) { return b->currentIndex() >= 0 ? S(b->currentText()) : std::string(); };
  vehicle_.year = selected(CmbYear);
  vehicle_.make = selected(CmbMake);
  vehicle_.model = selected(CmbModel);
  vehicle_.type = selected(CmbType);
  vehicle_.subtype = selected(CmbSubtype);
  arvil_.SetCurrentVehicle(&vehicle_, false);
  module_.StopThread();
  arvil_.Reset();
  arvil_.ConnectVehicle();
  if (wasInitialized) {
    vehicle_.readVin = arvil_.ReadVinText();
    FillChannelList();
  } else {
    ShowSequence();
  }
  // ShowConnectHelp has to come after this line, because it may need to hide the warning again.
  GBoxVinWarn->setVisible(vehicle_.enteredVin != vehicle_.readVin);
  ShowConnectHelp();
  arvil_.Host().HideStatus();
  if (windows) windows->Status().CenterOnOwner();
}

// One status tick: probes the link, refreshes the labels and arms the next tick. During a channel
// loop it returns before stopping the timer, so ticks keep coming and the first one after the loop
// does the work.
void TFormLinqordvConfig::TmrStatusTimer() {
  if (loopRunning_) return;
  // Stopped while the tick works and started again at its end, so the interval counts from the end
  // of the work and a slow answer cannot pile up ticks.
  TmrStatus.stop();
  if (arvil_.IsInitialized()) {
    std::uint32_t ts = 0;
    // The timestamp's value is not used; the read only shows whether the interface still answers.
    // If it does not, the link is reset and the rows, which hold plain channel pointers, are
    // removed with it.
    if (arvil_.ReadTimestamp(&ts) != kArvilDone) {
      arvil_.Reset();
      LstvChannels->clear();
    }
  }
  const QString on = T(1766, "Connected"), off = T(1767, "Disconnected");
  // Asked after the probe, so a link that was just reset already shows as disconnected.
  LblOBDIIConnect->setText(arvil_.IsInitialized() ? on : off);
  LblPCMConnect->setText(arvil_.IsConnected() ? on : off);
  LblPcmvin->setText(Q(vehicle_.readVin));
  LblARVILVersion->setText(Q(FormatVersion(arvil_.FoundVersion())));
  ShowConnectHelp();
  // closing_ is needed besides isVisible because the dialog is still visible while done() does its
  // work.
  if (isVisible() && !closing_) TmrStatus.start();
}

void TFormLinqordvConfig::BtnRequestCodesClick() {
  MmoCodes->clear();
  std::vector<std::string> codes;
  arvil_.ReadTroubleCodes(&codes);
  if (codes.empty()) MmoCodes->appendPlainText("No Trouble Codes to return");
  // Each code gets a line of its own, and SaveCodesTo writes the box just as it stands.
  for (const std::string& c : codes) MmoCodes->appendPlainText(Q(c));
}

// Erases data in the vehicle, so it needs a connection and then a Yes from the user. The outcome
// is written into the box.
void TFormLinqordvConfig::BtnClearCodesClick() {
  MmoCodes->clear();
  if (!arvil_.IsConnected()) {
    MmoCodes->appendPlainText("Trouble Codes could NOT be cleared");
    return;
  }
  const auto answer = QMessageBox::question(
      this, windowTitle(),
      T(2380, "Clear the vehicle's trouble codes? The engine controller forgets them and the data stored with them."));
  if (answer != QMessageBox::Yes) return;
  MmoCodes->appendPlainText(arvil_.ClearTroubleCodes() == kArvilDone ? "Trouble Codes cleared"
                                                                     : "Trouble Codes could NOT be cleared");
}

// Saves whatever the codes box shows, messages included, with a closing line break. ReplaceFile
// returns 0 on success and otherwise an error number, which strerror turns into text.
void TFormLinqordvConfig::SaveCodesTo(const std::string& path) {
  const std::string text = S(MmoCodes->toPlainText()) + "\n";
  constexpr mode_t kMode = 0644;
  if (int e = platform::ReplaceFile(path, text.data(), text.size(), kMode))
    QMessageBox::warning(this, windowTitle(),
                         "An exception ocurred while saving file.\r\n\r\n" + Q(path + ": " + std::strerror(e)));
}

// Builds the address from the devices found at connection time. An empty result with why untouched
// means there is no connection; an empty result with why filled means the device's address is not
// known.
QString TFormLinqordvConfig::DevicePageUrl(const char* path, QString* why) const {
  if (!arvil_.IsConnected()) return {};
  bool ok = false;
  // The field counts as a serial number only if all of it is a number of 0 or more. " 42 " gives
  // the prefix followed by 42; an empty field, "4x" or "-1" falls back to the default host name.
  const int serial = TxtSN->text().trimmed().toInt(&ok);
  const bool bySerial = ok && serial >= 0;
  const QString name = bySerial ? QString(kDeviceHostPrefix) + QString::number(serial) : kDeviceHost;
  const std::vector<DiscoveredDevice> devices = arvil_.DiscoveredDevices();
  const DiscoveredDevice* chosen = nullptr;
  for (const DiscoveredDevice& d : devices)
    if ((bySerial && d.number == static_cast<std::uint32_t>(serial)) ||
        Q(d.name).compare(name, Qt::CaseInsensitive) == 0)
      chosen = &d;
  // A single device found is taken without a name match, but only when no serial number was
  // entered. A serial that matches nothing must not open another device's page.
  if (chosen == nullptr && !bySerial && devices.size() == 1) chosen = &devices.front();
  if (chosen == nullptr || chosen->address.empty()) {
    if (why != nullptr)
      *why = T(2383,
               "The interface device %1 was not among the devices found when the vehicle was connected, so its "
               "network address is not known. Its page is not opened by name: whoever answers that name on "
               "the network would be asked the device's password.")
                 .arg(name);
    return {};
  }
  return "http://" + Q(chosen->address) + path;
}

// Opens one device page at a time. No connection ends it without a message, since why is then
// empty.
void TFormLinqordvConfig::OpenDevicePage(const char* path) {
  QString why;
  const QString url = DevicePageUrl(path, &why);
  if (url.isEmpty()) {
    if (!why.isEmpty()) QMessageBox::warning(this, windowTitle(), why);
    return;
  }
  CloseDevicePage();
  // The module is loaded at the first page opened and then stays loaded in browserModule_, so
  // later pages skip this step.
  if (!browserModule_.Loaded() && !browserModule_.Load("libObdBrowser.so")) {
    QMessageBox::warning(this, windowTitle(),
                         T(2381, "The device pages cannot be shown:") + " " + Q(browserModule_.Error()));
    return;
  }
  auto make = browserModule_.Function<NewDevicePageFn>(kNewDevicePageExport);
  // The window borrows the credential source; this dialog keeps owning it and must outlive the
  // window.
  browser_ = make ? make(this, credentials_.get()) : nullptr;
  if (!browser_) return;
  browser_->SetCloseText(T(1758, "Close"));
  browser_->Window()->show();
  browser_->Navigate(url);
}

// Deletes the window and clears the pointer, so the calls from OpenDevicePage, done() and the
// destructor may follow one another without harm.
void TFormLinqordvConfig::CloseDevicePage() {
  if (!browser_) return;
  browser_->Window()->close();
  delete browser_;
  browser_ = nullptr;
}

void TFormLinqordvConfig::BtnInfoClick() {
  const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), "Text Files (*.txt);;All Files (*)");
  if (file.isEmpty()) return;
  // Only success is reported here; ExportInfoTo shows its own warning on failure.
  if (ExportInfoTo(S(file))) QMessageBox::information(this, "Complete!", "Export has been completed");
}

// Verifies every channel and writes the report, then puts the filter and the enabled channels
// back. SaveSettings comes first because the filter controls are emptied below and LoadSettings
// restores them from the stored record.
bool TFormLinqordvConfig::ExportInfoTo(const std::string& path) {
  SaveSettings();
  // The verify pass disables every channel; the operator's selection comes back afterwards.
  std::vector<std::int32_t> enabled;
  // Notes the parameter ids of the enabled channels, to be matched again after the verify pass.
  for (const auto& c : arvil_.AllChannels())
    if (c->enabled) enabled.push_back(c->paramId);
  // Empties the same controls as ClearFilter but does not call it, since its SaveSettings would
  // overwrite the filter just stored.
  for (QCheckBox* b : {ChkSupported, ChkUnsupported, ChkUnknown, ChkEnabled, ChkDisabled, ChkEnhanced, ChkGeneric})
    b->setChecked(false);
  TxtName->clear();
  TxtAbrev->clear();
  FillChannelList();
  // RunChannelAction works on selected rows only, so the channels have to be both listed and
  // selected.
  LstvChannels->selectAll();
  RunChannelAction(Action::Verify);
  for (const auto& c : arvil_.AllChannels())
    if (std::find(enabled.begin(), enabled.end(), c->paramId) != enabled.end()) arvil_.EnableChannel(c.get(), false);
  // The result is kept until the controls and rows are restored, so the warning appears over the
  // dialog in its usual state.
  const bool ok = arvil_.ExportInfo(path);
  LoadSettings();
  FillChannelList();
  if (!ok) QMessageBox::warning(this, windowTitle(), T(2382, "The report could not be written:") + " " + Q(path));
  return ok;
}

// The common end of every way to close the dialog. Returning early leaves it open, because
// QDialog::done is then not reached.
void TFormLinqordvConfig::done(int result) {
  if (loopRunning_) return;  // a channel loop finishes first
  // Set before the rest so that a tick arriving during the work below does not start the timer
  // again.
  closing_ = true;
  TmrStatus.stop();
  SaveSettings();
  // The selection is stored before the calls below clear channel state and reset the link.
  if (ChkAutosave->isChecked()) module_.SaveSelection();
  arvil_.SaveTempChannels();
  arvil_.ClearChannelsDisabled();
  arvil_.SaveUserFileState();
  module_.StopThread();
  arvil_.Reset();
  CloseDevicePage();
  // Comes last because it hides the dialog and ends its modal loop.
  QDialog::done(result);
}

}  // namespace talmik7::obd
