/*
 * Runs the dialog in which an operator edits the fuel list. Showing it sets the captions and fills
 * the list box from the shared TFuelList, fuel n going to row n - 1; picking a row copies that
 * fuel into the fields. The >> button has CheckFuelEntry judge the fields and then changes the
 * selected fuel or appends a new one, directly in the TFuelList. Rows serve as indexes into that
 * list, so both must keep the same order. OK and Cancel both end in done, which empties the
 * widgets and saves a changed list after OK.
 */
#include "config/FuelEditor.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "config/FuelTypes.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

constexpr const char* kMarked = "background-color: red;";

}  // namespace

// Both fields are checked before returning, so one message can report a bad name and a bad stoic
// value together. A selected value of 0 or more must be a valid row, because it indexes items
// directly.
TFuelEntryCheck CheckFuelEntry(const std::string& name, const std::string& stoicText,
                               const std::vector<std::string>& items, int selected) {
  TFuelEntryCheck c;
  if (name.empty()) {
    c.nameBad = true;
    c.message += StrId(1671, "Missing fuel name.") + "\n";
  } else {
    const QString wanted = Q(name);
    bool present = false;
    // Case is ignored: with "E85" in the list, "e85" counts as present.
    for (const std::string& item : items) present = present || Q(item).compare(wanted, Qt::CaseInsensitive) == 0;
    if (present) {
      const std::string line =
          StrId(1672, "Fuel type:") + " " + name + " - " + StrId(1673, "This fuel is already in the list!");
      // With no row selected the entry would become a new fuel, so a listed name is refused. With
      // a row selected, that row's own name passes, which lets its stoic value be changed under
      // the same name.
      if (selected < 0) {
        c.nameBad = true;
        c.message += line + " " + StrId(1674, "Select to edit.") + "\n";
      } else if (items[static_cast<std::size_t>(selected)] != name) {
        c.nameBad = true;
        c.message += line + "\n";
      }
    }
  }
  c.stoic = LeadingNumber(stoicText);
  // LeadingNumber returns 0.0 for text it cannot read, so this one test refuses "abc", "0" and
  // "-3" alike.
  if (!(c.stoic > 0.0)) {
    c.stoicBad = true;
    c.message += StrId(1675, "Invalid stoic value.") + "\n";
  }
  return c;
}

// Builds the widgets without captions, apart from ">>"; FormShow supplies the texts. The list is
// held by reference and must outlive the dialog.
TFormFuelEditor::TFormFuelEditor(TFuelList& list, QWidget* owner) : QDialog(owner), list_(list) {
  setObjectName("FormFuelEditor");
  setModal(true);
  resize(kWidth, kHeight);
  auto* grid = new QGridLayout(this);
  const auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    return l;
  };
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  LabelFuelName = label("LabelFuelName");
  LabelStoic = label("LabelStoic");
  LabelMin = label("LabelMin");
  LabelMax = label("LabelMax");
  LabelCurrentFuels = label("LabelCurrentFuels");
  EditFuel1 = edit("EditFuel1");
  EditFuel1->setMaxLength(kNameLength);
  EditStoic1 = edit("EditStoic1");
  EditMin1 = edit("EditMin1");
  EditMax1 = edit("EditMax1");
  // The limits are results, not input: ButtonAdd1Click computes them from the stoic value, so
  // these two fields stay disabled.
  for (QLineEdit* e : {EditMin1, EditMax1}) {
    e->setEnabled(false);
    QFont bold = e->font();
    bold.setBold(true);
    e->setFont(bold);
  }
  ListBoxFuels1 = new QListWidget(this);
  ListBoxFuels1->setObjectName("ListBoxFuels1");
  ListBoxFuels1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBoxFuels1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the list box's keys before the list box handles them.
  ListBoxFuels1->installEventFilter(this);
  const auto button = [this](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take the Enter key. Turning that off leaves the choice to the setDefault calls.
    b->setAutoDefault(false);
    return b;
  };
  ButtonAdd1 = button("ButtonAdd1");
  ButtonAdd1->setText(">>");
  ButtonNew = button("ButtonNew");
  ButtonOK = button("ButtonOK");
  ButtonCancel = button("ButtonCancel");
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Remove1 = PopupMenu1->addAction(QString());
  Remove1->setObjectName("Remove1");

  int row = 0;
  for (auto [l, e] : {std::pair{LabelFuelName, EditFuel1}, std::pair{LabelStoic, EditStoic1},
                      std::pair{LabelMin, EditMin1}, std::pair{LabelMax, EditMax1}}) {
    grid->addWidget(l, row, 0);
    // The row advances only here, after the label has been placed, so label and field share a row.
    grid->addWidget(e, row++, 1);
  }
  grid->addWidget(ButtonAdd1, 1, 2);
  grid->addWidget(LabelCurrentFuels, 0, 3);
  grid->addWidget(ListBoxFuels1, 1, 3, 4, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(ButtonNew);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  grid->addLayout(buttons, 5, 0, 1, 4);
  grid->setColumnStretch(3, 1);

  connect(ListBoxFuels1, &QListWidget::itemClicked, this, [this] { ListBoxFuels1Click(); });
  // Covers selection by keyboard, while itemClicked covers a click on the row that is already
  // current, which changes no row. Row -1 means no current row, as after ClearFields, and must not
  // refill the fields.
  connect(ListBoxFuels1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) ListBoxFuels1Click();
  });
  connect(ListBoxFuels1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowContextMenu(at); });
  connect(ButtonAdd1, &QPushButton::clicked, this, [this] { ButtonAdd1Click(); });
  connect(ButtonNew, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(Remove1, &QAction::triggered, this, [this] { Remove1Click(); });
  // textEdited fires for typing only, not for setText, so picking a fuel from the list leaves the
  // default button alone.
  connect(EditStoic1, &QLineEdit::textEdited, this, [this] { EditStoic1Change(); });
  ButtonOK->setDefault(true);
}

void TFormFuelEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Refills the list box on each show, because done empties it on closing.
void TFormFuelEditor::FormShow() {
  ButtonOK->setText(Q(StrId(1, "OK")));
  ButtonCancel->setText(Q(StrId(2, "Cancel")));
  setWindowTitle(Q(StrId(1660, "Air Fuel Editor")));
  ButtonNew->setText(Q(StrId(1661, "New")));
  LabelCurrentFuels->setText(Q(StrId(1662, "Current fuels")));
  LabelFuelName->setText(Q(StrId(1663, "Fuel name")));
  LabelMax->setText(Q(StrId(1664, "Max Afr")));
  LabelMin->setText(Q(StrId(1665, "Min Afr")));
  LabelStoic->setText(Q(StrId(1666, "Stoic value")));
  Remove1->setText(Q(StrId(1667, "Remove")));
  PopulateFuelList();
}

void TFormFuelEditor::PopulateFuelList() {
  // Keeps row changes during the refill from reaching ListBoxFuels1Click, which would overwrite
  // the fields.
  const QSignalBlocker block(ListBoxFuels1);
  ListBoxFuels1->clear();
  for (int n = 1; n <= list_.GetAFTypeCount(); ++n) ListBoxFuels1->addItem(Q(list_.DisplayName(n).value_or("")));
}

// Prepares the fields for a new fuel. They are enabled again because a built-in fuel may have
// locked them, and the selection is dropped because ButtonAdd1Click would otherwise change the
// selected fuel instead of appending one.
void TFormFuelEditor::ClearFields() {
  for (QLineEdit* e : {EditFuel1, EditStoic1, EditMin1, EditMax1}) e->clear();
  EditFuel1->setEnabled(true);
  EditStoic1->setEnabled(true);
  ButtonAdd1->setEnabled(true);
  ListBoxFuels1->clearSelection();
  ListBoxFuels1->setCurrentRow(-1);
  Mark(EditFuel1, false);
  Mark(EditStoic1, false);
}

// Reads the selection, not the current row, since the two can differ in a list widget. Gives -1
// when nothing is selected.
int TFormFuelEditor::Selected() const {
  const QList<QListWidgetItem*> items = ListBoxFuels1->selectedItems();
  return items.isEmpty() ? -1 : ListBoxFuels1->row(items.first());
}

void TFormFuelEditor::Mark(QLineEdit* edit, bool bad) { edit->setStyleSheet(bad ? kMarked : ""); }

void TFormFuelEditor::ListBoxFuels1Click() {
  const int i = Selected();
  if (i < 0 || static_cast<std::size_t>(i) >= list_.Fuels().size()) return;
  const FuelType& f = list_.Fuels()[static_cast<std::size_t>(i)];
  // List numbers start at 1 and rows at 0, so row 0 asks for fuel 1. Built-in fuels show their
  // text from the string table here, not the stored name.
  EditFuel1->setText(Q(list_.DisplayName(i + 1).value_or(f.Name())));
  EditStoic1->setText(Q(FloatToStr(f.stoic)));
  EditMin1->setText(Q(FloatToStr(f.min)));
  EditMax1->setText(Q(FloatToStr(f.max)));
  // Built-in fuels come first in the list, so the row alone tells whether the operator may edit
  // the fuel.
  const bool own = static_cast<std::size_t>(i) >= kBuiltInFuelCount;
  EditFuel1->setEnabled(own);
  EditStoic1->setEnabled(own);
  ButtonAdd1->setEnabled(own);
}

void TFormFuelEditor::ButtonAdd1Click() {
  const std::string name = EditFuel1->text().toStdString();
  std::vector<std::string> items;
  for (int r = 0; r < ListBoxFuels1->count(); ++r) items.push_back(ListBoxFuels1->item(r)->text().toStdString());
  const int selected = Selected();
  const TFuelEntryCheck c = CheckFuelEntry(name, EditStoic1->text().toStdString(), items, selected);
  Mark(EditFuel1, c.nameBad);
  Mark(EditStoic1, c.stoicBad);
  if (!c.Ok()) {
    platform::ShowMessage(c.message);
    // The old limits no longer belong to the refused entry, so they are removed; the list itself
    // is still untouched.
    EditMin1->clear();
    EditMax1->clear();
    return;
  }
  std::vector<FuelType>& fuels = list_.Fuels();
  const double min = c.stoic * kFuelMinShare, max = c.stoic * kFuelMaxShare;
  if (selected >= 0) {
    // The old name is taken before the row gets its new text, because the loop below finds the
    // fuel by it. Only the first fuel with that name is changed.
    const std::string current = items[static_cast<std::size_t>(selected)];
    ListBoxFuels1->item(selected)->setText(Q(name));
    for (FuelType& f : fuels) {
      if (f.Name() != current) continue;
      f.SetName(name);
      f.stoic = c.stoic;
      f.min = min;
      f.max = max;
      break;
    }
  } else {
    fuels.push_back(FuelType::Make(name, c.stoic, min, max));
    ListBoxFuels1->addItem(Q(name));
  }
  EditMin1->setText(Q(FloatToStr(min)));
  EditMax1->setText(Q(FloatToStr(max)));
  {
    // With signals on, the row change would call ListBoxFuels1Click and load the last row's fuel
    // into the fields.
    const QSignalBlocker block(ListBoxFuels1);
    ListBoxFuels1->setCurrentRow(ListBoxFuels1->count() - 1);
  }
  ListBoxFuels1->setFocus();
  Mark(EditFuel1, false);
  Mark(EditStoic1, false);
}

void TFormFuelEditor::ButtonNewClick() { ClearFields(); }

void TFormFuelEditor::ButtonOKClick() { accept(); }

void TFormFuelEditor::ButtonCancelClick() { reject(); }

// Once a stoic value is typed, Enter adds the fuel instead of closing the dialog with OK.
void TFormFuelEditor::EditStoic1Change() {
  ButtonOK->setDefault(false);
  ButtonAdd1->setDefault(true);
}

void TFormFuelEditor::RemoveSelected() {
  const int i = Selected();
  // Stops for both -1 and the built-in rows. The cast matters: compared as unsigned, -1 would
  // become a huge number and pass.
  if (i < static_cast<int>(kBuiltInFuelCount)) return;
  std::vector<FuelType>& fuels = list_.Fuels();
  if (static_cast<std::size_t>(i) >= fuels.size()) return;
  fuels.erase(fuels.begin() + i);
  for (QLineEdit* e : {EditFuel1, EditStoic1, EditMin1, EditMax1}) e->clear();
  // Erasing moves the later fuels down by one, so the rows are rebuilt to match their indexes
  // again. Nothing is selected afterwards.
  PopulateFuelList();
}

void TFormFuelEditor::Remove1Click() { RemoveSelected(); }

void TFormFuelEditor::ShowContextMenu(const QPoint& at) {
  Remove1->setVisible(Selected() >= static_cast<int>(kBuiltInFuelCount));
  // Remove1 is the menu's one entry, so with it hidden no menu is opened.
  if (Remove1->isVisible()) PopupMenu1->popup(ListBoxFuels1->viewport()->mapToGlobal(at));
}

// Insert starts a new fuel; Delete and Backspace remove the selected one. Returning true keeps
// these keys from the list box, and other events take the normal path.
bool TFormFuelEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBoxFuels1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert) {
      ButtonNewClick();
      return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      RemoveSelected();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormFuelEditor::done(int result) {
  // Every close: the fields and the list box are emptied; only OK counts as OK.
  EditFuel1->clear();
  EditStoic1->clear();
  ListBoxFuels1->clear();
  const bool ok = result == QDialog::Accepted;
  // An unchanged list is not written. SaveFuelTypes reports a failure itself, and the dialog
  // closes as accepted either way.
  if (ok && list_.Changed()) SaveFuelTypes(list_);
  QDialog::done(ok ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace talmik7
