/*
 * Builds an open dialog whose list has two filters: the name patterns given to the dialog, and a
 * proxy that also checks each file's contents. Once SetPreview has added a preview pane and the
 * details fields, every change of the current file goes to the preview first, and the run it then
 * reports fills the details. The chosen files can be read after the dialog was accepted. Folder
 * and size are kept by a separate settings struct, which the dialog itself neither reads nor
 * writes.
 */
#include "runfiles/OpenDialogEx.h"

#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <unordered_map>

#include "Graphinfo.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "graph/screen/FileOpenPreview.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

// Lets folders and run files through; each file is checked once per modification.
class RunFileProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  // The tests run from cheap to costly: folders pass at once, a wrong name is refused without
  // opening the file, and only then are the contents checked, unless the answer for this path and
  // modification time is already known.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* fsModel = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!fsModel) return true;
    const QFileInfo info = fsModel->fileInfo(fsModel->index(row, 0, parent));
    if (info.isDir()) return true;
    if (!TOpenDialogEx::IsRunFileName(info.fileName())) return false;
    const std::string path = info.absoluteFilePath().toStdString();
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch();
    auto it = checked_.find(path);
    if (it != checked_.end() && it->second.first == stamp) return it->second.second;
    const bool ok = CheckForRunFile(path.c_str()) == 0;
    checked_[path] = {stamp, ok};
    return ok;
  }

 private:
  // Maps an absolute path to its modification time in milliseconds and the verdict. A changed file
  // overwrites its old entry. It is mutable because the filter that fills it is const.
  mutable std::unordered_map<std::string, std::pair<qint64, bool>> checked_;
};

constexpr const char* kFolderValue = "FileOpenPath";
constexpr const char* kWidthValue = "OpenDialogWidth";
constexpr const char* kHeightValue = "OpenDialogHeight";
// The name column's share of the list's width; size, type and date share the rest.
constexpr double kNameColumnShare = 0.45;

}  // namespace

TOpenDialogSettings TOpenDialogSettings::Read(const std::string& key) {
  TOpenDialogSettings s;
  platform::ReadSettings(key, [&s](const platform::Registry& reg) {
    s.Folder = reg.ReadString(kFolderValue, s.Folder);
    const int w = reg.ReadInteger(kWidthValue, 0);
    const int h = reg.ReadInteger(kHeightValue, 0);
    // Width and height are taken together or not at all: a stored 1200 x 300 fails on the height,
    // so the default 1040 x 560 stays. A missing value reads as 0 and fails the same way.
    if (w >= kMinimumSize.width() && h >= kMinimumSize.height()) s.Size = QSize(w, h);
  });
  return s;
}

void TOpenDialogSettings::Write(const std::string& key) const {
  platform::WriteSettings([&](platform::Registry& reg) {
    if (!reg.OpenKey(key, true)) return;
    reg.WriteString(kFolderValue, Folder);
    reg.WriteInteger(kWidthValue, Size.width());
    reg.WriteInteger(kHeightValue, Size.height());
  });
}

QString TOpenDialogEx::RunFileFilter() {
  // Run files end in .drf, .dlf, .dsf or in a digit (numbered runs); the
  // list also checks each file's contents.
  return QString::fromStdString(StrId(1404, "Quendal Run Files")) + " (*.drf *.dlf *.dsf *.*[0-9])";
}

// A file must pass both this test and the patterns of RunFileFilter to be listed, so change the
// two together. "run.012" and "a.b7" pass; "run12" has no dot and "run." nothing after it, so both
// fail.
bool TOpenDialogEx::IsRunFileName(const QString& name) {
  const int dot = name.lastIndexOf('.');
  if (dot < 0 || dot + 1 >= name.size()) return false;
  const QString ext = name.mid(dot + 1).toLower();
  return ext == "drf" || ext == "dlf" || ext == "dsf" || name.back().isDigit();
}

TOpenDialogEx::TOpenDialogEx(QWidget* owner) : QFileDialog(owner) {
  setObjectName("OpenDialogEx");
  // Our own dialog, so the run-file filter and tests can reach its widgets.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFiles);
  setProxyModel(new RunFileProxy(this));
  setNameFilter(RunFileFilter());
  // Run files from other machines carry their extension in capitals.
  setFilter(filter() & ~QDir::CaseSensitive);
  setViewMode(QFileDialog::Detail);
  setMinimumSize(TOpenDialogSettings::kMinimumSize);
  resize(TOpenDialogSettings::kDefaultSize);
}

void TOpenDialogEx::showEvent(QShowEvent* e) {
  // The base class goes first, so that the list's width is measured after its own show handling.
  // This runs at every show, which resets a name column the operator has dragged.
  QFileDialog::showEvent(e);
  // The name column takes its share of the list, the others fit their texts.
  if (auto* list = findChild<QTreeView*>("treeView")) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(true);
    for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->resizeSection(0, static_cast<int>(list->viewport()->width() * kNameColumnShare));
  }
}

// Call this before the details fields are used: they are null until it has run with a preview.
void TOpenDialogEx::SetPreview(TFilePreview* preview) {
  if (!preview) return;
  QWidget* pane = preview->PreviewWidget();
  auto* grid = qobject_cast<QGridLayout*>(layout());
  // Counted before anything is added. In a grid of 4 rows and 3 columns the pane takes column 3
  // across rows 0 to 3; the details then go into row 4 across columns 0 to 2, leaving out the
  // pane's column.
  const int rows = grid ? grid->rowCount() : 0;
  if (grid) {
    grid->addWidget(pane, 0, grid->columnCount(), rows, 1);
  } else {
    pane->setParent(this);
  }
  // The details under the file list: date, type, title and notes of the run shown.
  auto* details = new QWidget(this);
  details->setObjectName("DetailsPanel");
  auto* d = new QGridLayout(details);
  d->setContentsMargins(0, 0, 0, 0);
  const auto readOnly = [details] {
    auto* e = new QLineEdit(details);
    e->setReadOnly(true);
    return e;
  };
  DateEdit = readOnly();
  TypeEdit = readOnly();
  TypeEdit->setMaximumWidth(TypeEdit->fontMetrics().horizontalAdvance("WWWW") + 12);
  TitleEdit = readOnly();
  NotesMemo = new QPlainTextEdit(details);
  NotesMemo->setReadOnly(true);
  NotesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  NotesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  NotesMemo->setFixedHeight(65);
  const auto label = [details](const QString& text) { return new QLabel(text, details); };
  d->addWidget(label(QString::fromStdString(StrId(2240, "Date and Time Created:"))), 0, 0);
  d->addWidget(DateEdit, 0, 1, 1, 3);
  d->addWidget(label(Labelled(QString::fromStdString(StrId(1402, "Run Type")))), 1, 0);
  d->addWidget(TypeEdit, 1, 1);
  d->addWidget(label(Labelled(QString::fromStdString(StrId(1405, "Title")))), 1, 2);
  d->addWidget(TitleEdit, 1, 3);
  d->addWidget(label(Labelled(QString::fromStdString(StrId(1403, "Notes")))), 2, 0, Qt::AlignTop);
  d->addWidget(NotesMemo, 2, 1, 1, 3);
  d->setColumnStretch(3, 1);
  if (grid) grid->addWidget(details, rows, 0, 1, grid->columnCount() - 1);
  // With the pane as context, the connection ends when the pane is destroyed, so the captured
  // preview isn't called through it afterwards.
  connect(this, &QFileDialog::currentChanged, pane, [this, preview](const QString& path) {
    preview->PreviewFile(path.toStdString());
    ShowDetails(preview->PreviewedRun());
  });
}

// A null run empties every field, so details of the run shown before don't stay beside a file that
// is not one.
void TOpenDialogEx::ShowDetails(const TRunData* run) {
  DateEdit->setText(run ? QString::fromStdString(RunDateText(*run)) : QString());
  TypeEdit->setText(run ? QString::fromStdString(run->Code) : QString());
  TitleEdit->setText(run ? QString::fromStdString(run->Title) : QString());
  NotesMemo->setPlainText(run ? QString::fromStdString(run->Notes).replace("\r\n", "\n") : QString());
}

std::vector<std::string> TOpenDialogEx::Files() const {
  std::vector<std::string> files;
  // Without this test a cancelled dialog could still report the files that were selected in it.
  if (result() != QDialog::Accepted) return files;
  for (const QString& f : selectedFiles()) files.push_back(f.toStdString());
  return files;
}

std::string TOpenDialogEx::FileName() const {
  const std::vector<std::string> files = Files();
  return files.empty() ? std::string() : files.front();
}

}  // namespace talmik7
