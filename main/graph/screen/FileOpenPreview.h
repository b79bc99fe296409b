// The preview pane of the run-file open dialog: a small run graph of its own
// with speed across and power up, showing the run file selected in the
// dialog. Nothing it loads reaches the caller.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

namespace talmik7 {

class TGphData;
class TRVGraph;
class TRunData;

// What an open dialog asks of a preview pane.
class TFilePreview {
 public:
  virtual ~TFilePreview() = default;
  virtual QWidget* PreviewWidget() = 0;
  // Shows the file at `path`, or an empty graph for a folder, a missing file
  // or a file that is no run file.
  virtual void PreviewFile(const std::string& path) = 0;
  // The run shown, null when none: its header fills the dialog's details.
  virtual const TRunData* PreviewedRun() const = 0;
};

class TFOpenPreviewForm : public QWidget, public TFilePreview {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 354, kClientHeight = 360;

  explicit TFOpenPreviewForm(QWidget* owner);
  ~TFOpenPreviewForm() override;

  QWidget* PreviewWidget() override { return this; }
  void PreviewFile(const std::string& path) override;
  const TRunData* PreviewedRun() const override;
  void LoadPreviewRun(const std::string& path);
  void RVGraph1RequestData(QObject* sender);
  void LoadLabelStrings(QStringList* list, int count);

  TRVGraph* RVGraph1 = nullptr;
  // The runs the pane's graph shows.
  TGphData& Model() { return *model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The run shown: the pane keeps it and lends it to its graph.
  std::unique_ptr<TGphData> model_;
};

}  // namespace talmik7
