/*
 * Runs the configuration dialog against the scripted vehicle library and reads the result from its
 * widgets. A test loads the library into the module's binding and shows the form, which connects;
 * it then lets events run before looking at labels, lists and help. The form and the test share
 * that one binding, so a test can change the stub or the connection underneath and see what the
 * dialog makes of it. Closing with accept resets the link, and the channel selection can outlive
 * it when autosave is ticked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>

#include "ObdFixture.h"
#include "TestApplication.h"
#include "obd/FormLinqordvConfig.h"
#include "obd/LinqordvAcqSysType.h"
#include "obd/ObdWindows.h"

namespace talmik7::obd {
namespace {

// Keeps handling events for the whole time, even when none are waiting, so that work the form
// leaves to the event loop is done before its widgets are read. Each round is held to about 10 ms
// so that the clock is looked at often.
void Settle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Reads the rows from top to bottom as the list holds them, so comparing a column also checks the
// sort order.
std::vector<std::string> Column(QTreeWidget* list, int col) {
  std::vector<std::string> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(col).toStdString());
  return out;
}

// Members are built before SetUp runs, so a widget made in one of their constructors would come
// ahead of EnsureApplication. They are destroyed in reverse order, the module before the windows
// it was given.
struct FormTest : ::testing::Test {
  void SetUp() override { test::EnsureApplication(); }
  test::ObdWorld world{"full"};
  ObdWindows windows;
  Linqordv module{windows};
};

TEST_F(FormTest, TheDialogConnectsListsTheChannelsAndSortsThemByColumn) {
  ASSERT_TRUE(module.Binding().Load(world.Program()));
  TFormLinqordvConfig form(nullptr, module);
  form.show();
  Settle();
  EXPECT_EQ(form.LblOBDIIConnect->text(), "Connected");
  EXPECT_EQ(form.LblPCMConnect->text(), "Connected");
  EXPECT_EQ(form.LblPcmvin->text(), "1G1YY22G245100001");
  EXPECT_EQ(form.LblARVILVersion->text(), "1.0.7.3");
  EXPECT_FALSE(form.GBoxVersionError->isVisible());
  EXPECT_TRUE(form.GBoxVinWarn->isVisible()) << "no VIN entered, one read";
  // An empty entry, Ford and GM.
  EXPECT_EQ(form.CmbMake->count(), 3);
  ASSERT_EQ(Column(form.LstvChannels, 1), (std::vector<std::string>{"ECT", "RPM", "VSS"}));
  EXPECT_EQ(Column(form.LstvChannels, 2), (std::vector<std::string>{"", "", "Yes"}));
  // Support stays unknown after connecting; it is found out only when a channel is enabled or
  // verified.
  EXPECT_EQ(Column(form.LstvChannels, 4), (std::vector<std::string>{"Unknown", "Unknown", "Unknown"}));
  // The first click sorts upwards and gives the order the list already had, so it is the second
  // click that shows the column reacting at all.
  form.ColumnClick(0);
  EXPECT_EQ(Column(form.LstvChannels, 1), (std::vector<std::string>{"ECT", "RPM", "VSS"}));
  form.ColumnClick(0);
  EXPECT_EQ(Column(form.LstvChannels, 1), (std::vector<std::string>{"VSS", "RPM", "ECT"})) << "second click: down";
  form.ColumnClick(1);
  EXPECT_EQ(Column(form.LstvChannels, 1), (std::vector<std::string>{"ECT", "RPM", "VSS"})) << "another column: up";
  // Pictures for a person to look at, saved in the folder TALMIK7_SHOTS names or else in /tmp; no
  // check depends on them.
  form.grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                   "/obd-config.png");
  form.PCConfig->setCurrentIndex(1);
  form.grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                   "/obd-channels.png");
  form.accept();
}

// The window says what failed and what to do: without the driver's library,
// with an interface that does not answer, with no vehicle behind it; nothing
// once all is connected. Reconnect shows the new state at once.
TEST(FormConnectHelp, TheWindowSaysWhatFailedAndWhatToDo) {
  // Every row needs a library of its own, so the FormTest fixture is not used and the application
  // has to be made here, before any widget.
  test::EnsureApplication();
  const struct {
    const char* library;
    const char* initialize;  // the stand-in's result of its initialisation
    const char* connect;     // and of connecting the vehicle
    const char* says;        // "" for no help shown
  } cases[] = {
      {"", "0", "0", "libArvil.so could not be found"},
      {"full", "22", "0", "did not answer"},
      {"full", "0", "6", "no vehicle does"},
      {"full", "0", "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library + std::string(" ") + c.initialize + "/" + c.connect);
    test::ObdWorld world{c.library};
    ObdWindows windows;
    Linqordv module{windows};
    // The results must be scripted before the form is shown, because showing it is what connects.
    if (world.stub) {
      world.stub->SetResult("Initialize", std::atoi(c.initialize));
      world.stub->SetResult("Connect", std::atoi(c.connect));
    }
    // The result is left unchecked on purpose: in the first row loading fails, and the form has to
    // explain that.
    module.Binding().Load(world.Program());
    TFormLinqordvConfig form(nullptr, module);
    form.show();
    Settle();
    const std::string help = form.LblConnectHelp->text().toStdString();
    EXPECT_EQ(form.GBoxConnectHelp->isVisible(), *c.says != 0) << help;
    // For the row without help the text searched for is empty and is found in any string; that row
    // is decided by the visibility check above.
    EXPECT_NE(help.find(c.says), std::string::npos) << help;
    if (*c.says != 0) {
      EXPECT_NE(help.find("Reconnect"), std::string::npos) << "and what to do";
      EXPECT_FALSE(form.GBoxVinWarn->isVisible()) << "a VIN warning means nothing without a connection";
    }
    if (*c.library == 0) {
      EXPECT_FALSE(form.GBoxVersionError->isVisible()) << "a missing library has no version at variance";
      form.grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                       "/obd-config-no-driver.png");
    }
    if (world.stub && *c.says != 0) {
      // The operator mends it and presses Reconnect: the help goes.
      world.stub->SetResult("Initialize", 0);
      world.stub->SetResult("Connect", 0);
      // The form stays open, so the click has to connect again and also take down the help already
      // on show.
      form.BtnUse->click();
      Settle();
      EXPECT_FALSE(form.GBoxConnectHelp->isVisible()) << form.LblConnectHelp->text().toStdString();
    }
    form.accept();
  }
}

TEST_F(FormTest, EnableVerifyAndExportInfoLeaveTheOperatorsSelection) {
  ASSERT_TRUE(module.Binding().Load(world.Program()));
  TFormLinqordvConfig form(nullptr, module);
  form.show();
  Settle();
  form.LstvChannels->topLevelItem(0)->setSelected(true);
  form.LstvChannels->topLevelItem(2)->setSelected(true);
  // Acts on the selected rows, here ECT and VSS; RPM between them must stay disabled and of
  // unknown support.
  form.RunChannelAction(TFormLinqordvConfig::Action::Enable);
  EXPECT_EQ(Column(form.LstvChannels, 3), (std::vector<std::string>{"Enabled", "Disabled", "Enabled"}));
  EXPECT_EQ(Column(form.LstvChannels, 4), (std::vector<std::string>{"Supported", "Unknown", "Supported"}));
  EXPECT_FALSE(windows.Status().isVisible());
  // Searching backwards from position 0 tests whether the text starts this way. The last digit is
  // left out because it depends on how long the work took.
  EXPECT_EQ(windows.Status().Status().rfind("Enabling Channels. Time Remaining: 0:00:0", 0), 0u)
      << windows.Status().Status();

  const std::string report = world.dir.File("info.txt");
  ASSERT_TRUE(form.ExportInfoTo(report));
  // The export verifies every channel, so RPM turns from unknown to supported while staying
  // disabled, and the two enabled channels are still enabled afterwards.
  EXPECT_EQ(Column(form.LstvChannels, 3), (std::vector<std::string>{"Enabled", "Disabled", "Enabled"}))
      << "the verify pass gives the selection back";
  EXPECT_EQ(Column(form.LstvChannels, 4), (std::vector<std::string>{"Supported", "Supported", "Supported"}));
  EXPECT_NE(test::ReadText(report).find("Engine speed, RPM, 0, 0, 1,"), std::string::npos);

  form.LstvChannels->clearSelection();
  form.LstvChannels->topLevelItem(0)->setSelected(true);
  // ECT was enabled until now and ends up disabled, because the verify action, unlike the export's
  // pass, does not give the selection back. That leaves VSS as the one enabled channel, which is
  // what the end of this test finds saved.
  form.RunChannelAction(TFormLinqordvConfig::Action::Verify);
  EXPECT_EQ(form.LstvChannels->topLevelItem(0)->text(3), "Disabled") << "verify leaves a row disabled";

  form.ChkAutosave->setChecked(true);
  form.accept();
  EXPECT_FALSE(module.Binding().IsConnected()) << "closing resets the link";
  // The selection the dialog saved comes back with the next connect.
  ASSERT_EQ(module.Binding().ConnectVehicle(), kArvilDone);
  ChannelList& enabled = module.Binding().GetEnabledChannels();
  ASSERT_EQ(enabled.Count(), 1u);
  EXPECT_EQ(enabled.At(0)->abbreviation, "VSS");
}

TEST_F(FormTest, CodesAndDevicePagesNeedAConnectedVehicle) {
  world.stub->SetDevices("dev1 127.0.0.2:8080 1\n");
  ASSERT_TRUE(module.Binding().Load(world.Program()));
  TFormLinqordvConfig form(nullptr, module);
  // The form has not been shown yet, so there is no connection: no page address is given, and
  // clearing the codes just below must report failure.
  EXPECT_TRUE(form.DevicePageUrl("/cgi-bin/bootparam").isEmpty());
  form.BtnClearCodesClick();
  EXPECT_EQ(form.MmoCodes->toPlainText(), "Trouble Codes could NOT be cleared");
  form.show();
  Settle();
  form.BtnRequestCodesClick();
  EXPECT_EQ(form.MmoCodes->toPlainText(), "C0123 - Chassis fault\nP0301");
  // The page is on the device's address as discovered, never on its name.
  form.TxtSN->setText("");
  EXPECT_EQ(form.DevicePageUrl("/cgi-bin/bootparam").toStdString(), "http://127.0.0.2:8080/cgi-bin/bootparam")
      << "the one device discovered";
  // The devices are replaced while disconnected, since the connect that follows has to discover
  // the new ones.
  module.Binding().Disconnect();
  world.stub->SetDevices("obrix-77 127.0.0.2:8080 77\nobrix-1234 127.0.0.3 1234\n");
  ASSERT_EQ(module.Binding().ConnectVehicle(), kArvilDone);
  const struct {
    const char* serial;
    const char* url;  // empty: not opened
  } cases[] = {{"1234", "http://127.0.0.3/cgi-bin/bootparam"},
               {"77", "http://127.0.0.2:8080/cgi-bin/bootparam"},
               {"", ""},  // two devices: which one is not known
               {"12a", ""},
               {"5", ""}};  // a serial no device discovered has
  for (const auto& c : cases) {
    form.TxtSN->setText(c.serial);
    // Declared inside the loop, so a reason from one row cannot carry over to the next. A reason
    // must be given exactly when no address is.
    QString why;
    EXPECT_EQ(form.DevicePageUrl("/cgi-bin/bootparam", &why).toStdString(), c.url) << c.serial;
    EXPECT_EQ(why.isEmpty(), *c.url != '\0') << c.serial;
  }
  QString why;
  form.TxtSN->setText("5");
  form.DevicePageUrl("/cgi-bin/bootparam", &why);
  // The message names the device the operator asked for, with the serial 5 turned into obrix-5.
  EXPECT_TRUE(why.startsWith("The interface device obrix-5 was not among the devices found")) << why.toStdString();
  const std::string codes = world.dir.File("codes.txt");
  form.SaveCodesTo(codes);
  // The file holds the codes as requested earlier, though the link was dropped and connected again
  // since, and ends with a newline that the text box does not show.
  EXPECT_EQ(test::ReadText(codes), "C0123 - Chassis fault\nP0301\n");
  form.accept();
}

}  // namespace
}  // namespace talmik7::obd
