// Choosing, for every run and every drum of it, the gear segment the graph
// plots: TGearCheck runs the modal TGearSelector, one radio group per run and
// drum, each item a gear with its ratio.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace talmik7 {

class TGphData;
class TRunData;

class TGearSelector : public QDialog {
  Q_OBJECT

 public:
  explicit TGearSelector(QWidget* owner = nullptr);

  void SetRuns(const std::vector<TRunData*>& runs) { FRuns = runs; }
  // Lays the groups out from the runs; runs when the form is shown.
  void FormShow();
  // The chosen gear of a drum's group, -1 when none is checked.
  int ItemIndex(int run, int drum) const;
  // The group of a run's drum; null where the run has no such X channel.
  QGroupBox* Group(int run, int drum) const;

  QString FCaptionText = QStringLiteral("Select Gear Ratios");
  QString FGearText = QStringLiteral("Gear");
  QString FRatioText = QStringLiteral("Gear Ratio");
  QString FDrumText = QStringLiteral("Drum");
  QPushButton* OKBtn = nullptr;
  int FPerColumn = 0;
  int FTotal = 0;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::vector<TRunData*> FRuns;
  // [run][drum]: the group and its items.
  std::vector<std::vector<QGroupBox*>> FGroups;
  std::vector<std::vector<std::vector<QRadioButton*>>> FItems;
  bool laidOut_ = false;
};

class TGearCheck {
 public:
  static constexpr int kTextCount = 5;

  TGearCheck(QWidget* owner, TGphData* data);

  // Caption, gear word, ratio word, drum word, OK button text; used only
  // when exactly five are given.
  void SetTexts(const QStringList& texts) { FTexts = texts; }
  const QStringList& Texts() const { return FTexts; }
  // Shows the selector modally; true only for OK, with the choices kept.
  bool Execute();
  // The gear chosen for a run's drum by the last confirmed Execute (0 where
  // the drum had no group).
  int Chosen(int run, int drum) const;

 private:
  QWidget* owner_;
  TGphData* data_;
  QStringList FTexts{QStringLiteral("Select Gear Ratios"), QStringLiteral("Gear"), QStringLiteral("Gear Ratio"),
                     QStringLiteral("Drum"), QStringLiteral("OK")};
  std::vector<TRunData*> FRuns;
  std::vector<std::vector<int>> FResult;
};

}  // namespace talmik7
