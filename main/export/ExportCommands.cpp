/*
 * Carries out two export commands, one writing the graph as a picture and one opening the data
 * export dialog. The constructor binds both to the command table, and the host supplies the graph,
 * the runs and the dialogs' owner at the moment a command runs. A picture is built whole in memory
 * before the target file is touched.
 */
#include "export/ExportCommands.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstring>

#include "FileOps.h"
#include "Graphinfo.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "export/ExportConditions.h"
#include "export/ExportDataDlg.h"
#include "graph/model/GphData.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {

namespace {
// The factor name of a conditions line when the graph has none.
constexpr const char* kNoFactorName = " ";
// A picture is made as any file of the user's, through the umask.
constexpr mode_t kGraphPictureMode = 0666;
}  // namespace

// The bound actions hold this object's address, so the table may run them only while the object
// lives.
TExportCommands::TExportCommands(TExportDataHost& host, TCommandTable& commands, QObject* owner)
    : QObject(owner), host_(host) {
  commands.Bind(TCommand::ExportData, [this] { ExportDataExecute(); });
  commands.Bind(TCommand::ExportGraph, [this] { ExportGraphExecute(); });
}

// The last ending decides, in upper or lower case: "run.JPEG" gives "jpg", while "run" or
// "run.gif" gives an empty string, which WriteGraphPicture refuses.
QString GraphPictureFormat(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "jpeg") return "jpg";
  for (const char* known : {"svg", "png", "bmp", "jpg"})
    if (ext == known) return ext;
  return {};
}

bool WriteGraphPicture(TRVGraph& graph, const QString& path, QString* error) {
  const QString format = GraphPictureFormat(path);
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (format.isEmpty())
    return fail(QString::fromStdString(StrId(2271, "Choose a picture of type .svg, .png, .bmp or .jpg:")) + "\n" +
                path);
  QByteArray bytes;
  if (format == "svg") {
    bytes = graph.Metafile();
  } else {
    // The screen's own picture, pixel for pixel, on white.
    QImage picture(graph.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
      // The inner block ends the painter before the image is saved, so that no painter is still
      // active on the image when it is read.
      QPainter p(&picture);
      if (!graph.DrawGraphTo(p, picture.rect())) bytes.clear();
    }
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // A failed save may leave part of a picture in the buffer; clearing it lets the test for empty
    // bytes below catch this case too.
    if (!picture.save(&out, format.toLatin1().constData())) bytes.clear();
  }
  if (bytes.isEmpty())
    return fail(QString::fromStdString(StrId(2265, "The graph picture could not be made:")) + "\n" + path);
  if (const int err = platform::ReplaceFile(path.toStdString(), bytes.constData(),
                                            static_cast<std::size_t>(bytes.size()), kGraphPictureMode))
    return fail(QString::fromStdString(StrId(2266, "The graph picture could not be written:")) + "\n" + path + "\n" +
                QString::fromLocal8Bit(std::strerror(err)));
  return true;
}

void TExportCommands::ExportGraphExecute() {
  TRVGraph* graph = host_.Graph();
  if (!graph) return;
  QFileDialog dialog(host_.DialogOwner(), QString::fromStdString(StrId(686, "Export Graph To Image File")));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QString::fromStdString(StrId(2267, "SVG Pictures")) + " (*.svg)",
                         QString::fromStdString(StrId(2268, "PNG Images")) + " (*.png)",
                         QString::fromStdString(StrId(2269, "Bitmaps")) + " (*.bmp)",
                         QString::fromStdString(StrId(2270, "JPEG Images")) + " (*.jpg *.jpeg)"});
  // A name typed without an ending becomes .svg, so it passes the format test.
  dialog.setDefaultSuffix("svg");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString error;
  if (!WriteGraphPicture(*graph, dialog.selectedFiles().front(), &error))
    platform::MessageBox(error.toStdString(), StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

// Defined here, where TExportDataDlg is a complete type, as deleting the dialog held by the
// unique_ptr requires.
TExportCommands::~TExportCommands() = default;

void TExportCommands::ExportDataExecute() {
  // One dialog at a time, made fresh for every export.
  dialog_.reset();
  const TDllData& runs = host_.GraphRuns();
  const std::string factor = host_.CorrectionFactorName().value_or(kNoFactorName);
  dialog_ = std::make_unique<TExportDataDlg>(settings_, host_.DialogOwner());
  // The dialog gets a pointer, not a copy, so the host's runs must stay in place until exec
  // returns.
  dialog_->DataSet = &runs;
  dialog_->Conditions.clear();
  // An empty run slot still adds an entry, so Conditions keeps the same indexes as Runs.
  for (const auto& run : runs.Runs) {
    if (run)
      dialog_->Conditions.emplace_back(ExportConditionsLine(*run, runs, factor));
    else
      dialog_->Conditions.emplace_back(std::nullopt);
  }
  dialog_->exec();
  dialog_.reset();
}

}  // namespace talmik7
