/*
 * Binds four hardware set-up commands to handlers that each run a modal dialog on the host's live
 * run record. The analog and torque handlers first check the connection and look for a matching
 * channel, with a message when there is none. The torque wizard is given this object, whose last
 * three methods pass calls on to the host and its library.
 */
#include "setup/HardwareSetupCommands.h"

#include <QAction>
#include <cmath>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "acqlib/AcqLibrary.h"
#include "command/CommandTable.h"
#include "setup/AnalogConfig.h"
#include "setup/ChangePID.h"
#include "setup/StackInfo.h"

namespace talmik7 {

namespace {}  // namespace

THardwareSetupCommands::THardwareSetupCommands(THardwareSetupHost& host, TCommandTable& commands, QObject* owner)
    : QObject(owner), host_(host) {
  struct Row {
    TCommand id;
    void (THardwareSetupCommands::*handler)();
  };
  static constexpr Row kRows[] = {
      {TCommand::AnalogConfigAction, &THardwareSetupCommands::AnalogConfigActionExecute},
      {TCommand::ChangePIDs, &THardwareSetupCommands::ChangePIDsExecute},
      {TCommand::StackInfoAction, &THardwareSetupCommands::StackInfoActionExecute},
      {TCommand::TorqueCalibAction, &THardwareSetupCommands::TorqueCalibActionExecute},
  };
  // When they are available is the make-run screen's to say (its conditions).
  for (const Row& r : kRows) commands.Bind(r.id, [this, h = r.handler] { (this->*h)(); });
}

void THardwareSetupCommands::AnalogConfigActionExecute() {
  TMakeRun& run = host_.Run();
  if (!host_.Connected() || run.hardwareList.empty() || !run.hardwareList.front() ||
      run.hardwareList.front()->channels.empty())
    return;
  bool present = false;
  // Only the first hardware group is searched; one analog channel is enough.
  for (const auto& ch : run.hardwareList.front()->channels)
    present = present || ChannelType::Of(ch->id) == ChannelType::Analog;
  if (!present) {
    platform::MessageBox(StrId(554, "Auxiliary module not present."), "", platform::MB_OK);
    return;
  }
  // Declared before the form, which keeps a reference to it, and so destroyed after it.
  TAnalogTableSettings tables;
  TFormAnalogConfig form(tables, host_.Window());
  form.Record = &run;
  // Cancel leaves the run state alone.
  if (form.exec() == QDialog::Accepted) host_.ResetRunState();
}

void THardwareSetupCommands::ChangePIDsExecute() {
  // The dialog edits the live record; its Cancel puts the gains back.
  TPidGainSettings gains;
  TChangePIDForm form(&host_.Run(), gains, host_.Window());
  form.exec();
}

// Opens without a connection too; the form is told which case it is. Its pointers are borrowed
// from the host while exec runs.
void THardwareSetupCommands::StackInfoActionExecute() {
  TStackInfoForm form(host_.Window());
  form.Connected = host_.Connected();
  form.Run = &host_.Run();
  form.Units = &host_.Units();
  form.exec();
}

void THardwareSetupCommands::TorqueCalibActionExecute() {
  TMakeRun& run = host_.Run();
  if (!host_.Connected() || run.channelIndex.empty() || host_.Library() == nullptr) return;
  std::uint8_t cells = 0;
  // The count stops at 255, since one more would wrap the byte to 0 and read as no torque module.
  for (const THWChannel* ch : run.channelIndex)
    if (ch != nullptr && ChannelType::Of(ch->id) == ChannelType::MeasuredTorque && cells < 0xFF) ++cells;
  if (cells == 0) {
    platform::MessageBox(StrId(553, "Torque module not present."), "", platform::MB_OK);
    return;
  }
  TTorqueCalibForm wizard(host_.Window(), *this, cells);
  torqueWizard_ = &wizard;
  // torqueWizard_ points at a local object. This guard is declared after the wizard and so runs
  // before its destructor, clearing the pointer on every way out, exceptions included.
  struct Closed {
    TTorqueCalibForm*& open;
    ~Closed() { open = nullptr; }
  } closed{torqueWizard_};
  wizard.exec();
}

// Gives 0.0 when there is no library.
double THardwareSetupCommands::Calibrate(std::uint32_t operation, double value, std::int32_t cell) {
  acqlib::TAcqLibrary* library = host_.Library();
  return library != nullptr ? library->Calibrate(operation, value, cell) : 0.0;
}

// Leaves *torque as it was without a connection, a matching channel or a reading, so the caller
// must set it beforehand.
void THardwareSetupCommands::ReadTorqueCell(double* torque, std::uint8_t cell) {
  if (!host_.Connected() || torque == nullptr) return;
  TMakeRun& run = host_.Run();
  // The cell number is packed into the channel id with the torque type, the form FindChannel looks
  // for.
  const std::int32_t i =
      run.FindChannel(ChannelType::Make(ChannelType::MeasuredTorque, static_cast<std::uint32_t>(cell)));
  if (i >= 0 && run.channelIndex[static_cast<std::size_t>(i)] != nullptr &&
      !std::isnan(run.channelIndex[static_cast<std::size_t>(i)]->value))  // no reading yet
    *torque = run.channelIndex[static_cast<std::size_t>(i)]->value;
}

void THardwareSetupCommands::ResetRunState() { host_.ResetRunState(); }

}  // namespace talmik7
