#include "runfiles/OpenDialogEx.h"

#include <QFileSystemModel>
#include <QGridLayout>
#include <QSortFilterProxyModel>
#include <unordered_map>

#include "Solmet32.h"
#include "graph/FileOpenPreview.h"

namespace talmik7 {

namespace {

// Lets folders and run files through; each file is checked once per modification.
class RunFileFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* fsModel = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!fsModel) return true;
    const QFileInfo info = fsModel->fileInfo(fsModel->index(row, 0, parent));
    if (info.isDir()) return true;
    const std::string path = info.absoluteFilePath().toStdString();
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch();
    auto it = checked_.find(path);
    if (it != checked_.end() && it->second.first == stamp) return it->second.second;
    const bool ok = CheckForRunFile(path.c_str()) == 0;
    checked_[path] = {stamp, ok};
    return ok;
  }

 private:
  mutable std::unordered_map<std::string, std::pair<qint64, bool>> checked_;
};

}  // namespace

TOpenDialogEx::TOpenDialogEx(QWidget* owner) : QFileDialog(owner) {
  setObjectName("OpenDialogEx");
  // Our own dialog, so the run-file filter and tests can reach its widgets.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFiles);
  setProxyModel(new RunFileFilter(this));
}

void TOpenDialogEx::SetPreview(TFilePreview* preview) {
  if (!preview) return;
  QWidget* pane = preview->PreviewWidget();
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  } else {
    pane->setParent(this);
  }
  connect(this, &QFileDialog::currentChanged, pane,
          [preview](const QString& path) { preview->PreviewFile(path.toStdString()); });
}

std::vector<std::string> TOpenDialogEx::Files() const {
  std::vector<std::string> files;
  if (result() != QDialog::Accepted) return files;
  for (const QString& f : selectedFiles()) files.push_back(f.toStdString());
  return files;
}

std::string TOpenDialogEx::FileName() const {
  const std::vector<std::string> files = Files();
  return files.empty() ? std::string() : files.front();
}

}  // namespace talmik7
