// TFormFuelEditor, the "Air Fuel Editor": the operator views the built-in
// fuels and adds, changes and removes fuels of his own. Changes act on the
// list at once; the run configuration dialog keeps a copy and puts it back
// unless the editor closes with OK. OK also stores the list in its file.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;

namespace talmik7 {

class TFuelList;

// What ButtonAdd1Click finds in the name and stoichiometric fields.
struct TFuelEntryCheck {
  bool nameBad = false;
  bool stoicBad = false;
  double stoic = 0.0;
  std::string message;  // one line (ending in a line feed) per problem
  bool Ok() const { return !nameBad && !stoicBad; }
};
// `items` are the list box's texts; `selected` the selected row or -1.
TFuelEntryCheck CheckFuelEntry(const std::string& name, const std::string& stoicText,
                               const std::vector<std::string>& items, int selected);

class TFormFuelEditor : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 449;
  static constexpr int kHeight = 227;
  static constexpr int kNameLength = 25;

  explicit TFormFuelEditor(TFuelList& list, QWidget* owner = nullptr);

  QLabel *LabelFuelName, *LabelStoic, *LabelMin, *LabelMax, *LabelCurrentFuels;
  QLineEdit *EditFuel1, *EditStoic1, *EditMin1, *EditMax1;
  QListWidget* ListBoxFuels1;
  QPushButton *ButtonAdd1, *ButtonNew, *ButtonOK, *ButtonCancel;
  QMenu* PopupMenu1;
  QAction* Remove1;

  void ClearFields();
  void PopulateFuelList();

  void FormShow();
  void ListBoxFuels1Click();
  void ButtonAdd1Click();
  void ButtonNewClick();
  void ButtonOKClick();
  void ButtonCancelClick();
  void Remove1Click();
  void EditStoic1Change();
  // The list box's context menu: "Remove" only for an operator's fuel.
  void ShowContextMenu(const QPoint& at);

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RemoveSelected();
  int Selected() const;
  void Mark(QLineEdit* edit, bool bad);

  TFuelList& list_;
};

}  // namespace talmik7
