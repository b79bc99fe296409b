// What the run configuration dialog's suites share: the dialog over a
// make-run record with the suite's channels, the main window's run-file tree
// and its tool bar on a panel (the dialog borrows both), a temporary folder
// that is also the user's data folder, the scripted prompt layer and the
// operator's hand in lists and fields.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "loadtest/LoadCycle.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7::test {

// The main window's side of the dialog: the live weather when `weather` is
// set, and the count of tree changes it was told of.
struct ConfigHost final : TConfigFormHost {
  bool GetWeatherValues(double& h, double& t, double& p) override {
    if (!weather) return false;
    h = 40.0;
    t = 25.0;
    p = 29.5;
    return true;
  }
  void TreeNodeChanged(TTreeNode*) override { ++treeChanges; }
  bool weather = false;
  int treeChanges = 0;
};

class ConfigFormFixture : public ::testing::Test {
 protected:
  struct Channel {
    std::uint32_t id, unitType;
    const char* name;
    double airFuelType = 0.0;
  };

  static void SetUpTestSuite() {
    test::EnsureApplication();
    InitSolmet32();
  }

  // The naming module's process-wide run defaults, as at start-up.
  static void ResetRunDefaults() {
    ResetDefaultRunName();
    ResetDefaultAltitude();
    SetDefaultRedline(kInitialRedline);
  }

  // The tree and its tool bar on the main window's panel, and the record
  // with `channels` (the suite sets the rest of the record).
  void SetUpDialog(std::initializer_list<Channel> channels) {
    ResetRunDefaults();
    // The dyno's configuration record and the load files are looked for in the user's data folder.
    const char* old = std::getenv("XDG_DATA_HOME");
    oldDataHome_ = old ? old : "";
    hadDataHome_ = old != nullptr;
    std::filesystem::create_directories(dir_.File("data"));
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    LoadDefaultUnits(units_);
    for (auto& unit : units_) unit->shortName = GetUnitString(unit->id, 1);  // as the graph's data set names them
    std::filesystem::create_directories(dir_.File("runs"));
    owner_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(owner_.get());
    tree_ = new TQKTreeView(owner_.get());
    tree_->SetListingWait(30000);
    const std::string root = dir_.Path();
    tree_->SetDriveSource([root] { return std::vector<DriveInfo>{DriveInfo{root, "test", false, false}}; });
    tree_->OnValidateFile = AcceptRunFilesOnly;
    tree_->SetSettingsStore(MakeTreeSettingsStore(kTreeRegistryKey));
    tree_->ReLoad();
    layout->addWidget(tree_, 1);
    toolBar_ = new QToolBar(owner_.get());
    layout->addWidget(toolBar_);
    tree_->OnChange = [this](TQKTreeView*, TTreeNode*) { ++ownerChanges_; };
    auto group = std::make_unique<THardware>();
    for (const Channel& c : channels) {
      THWChannel ch;
      ch.id = ChannelId(c.id);
      ch.unitType = c.unitType;
      ch.name = c.name;
      ch.SetRangeMax(100000);
      ch.airFuelType = c.airFuelType;
      group->AddChannel(&ch);
    }
    run_.hardwareList.push_back(std::move(group));
    run_.BuildChannelIndex();
  }

  void TearDown() override {
    form_.reset();
    if (tree_) tree_->WaitForListings(5000);
    owner_.reset();
    ResetRunDefaults();
    if (hadDataHome_)
      ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

  // The dialog over the record, not yet shown.
  TConfigForm& MakeForm(std::unique_ptr<loadtest::CycleTest> test = nullptr) {
    form_.reset();
    settings_ = TRunConfigSettings::Load();
    form_ = std::make_unique<TConfigForm>(host_, settings_);
    form_->Run = &run_;
    form_->Units = &units_;
    form_->TreeView = tree_;
    form_->TreeToolBar = toolBar_;
    form_->LoadTest = std::move(test);
    return *form_;
  }
  // Shows the dialog and waits for the tree it borrowed.
  TConfigForm& ShowForm() {
    form_->show();
    QApplication::processEvents();
    tree_->WaitForListings(5000);
    return *form_;
  }

  // The operator picks a list item.
  static void Choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  // What the operator does in a field: types, then leaves it.
  static void Enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setModified(true);
    emit edit->editingFinished();
  }
  static void Enter(QComboBox* box, const QString& text) {
    box->setEditText(text);
    box->lineEdit()->setModified(true);
    emit box->lineEdit()->editingFinished();
  }

  // The texts of the messages shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& p : prompt_.Prompts()) t.push_back(p.text);
    return t;
  }

  platform::ScriptedPrompt prompt_;
  TempDir dir_;
  TUnitList units_;
  std::unique_ptr<QWidget> owner_;
  TQKTreeView* tree_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  int ownerChanges_ = 0;
  TMakeRun run_;
  ConfigHost host_;
  TRunConfigSettings settings_;
  std::unique_ptr<TConfigForm> form_;

 private:
  std::string oldDataHome_;
  bool hadDataHome_ = false;
};

}  // namespace talmik7::test
