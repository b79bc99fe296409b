// The make-run screen's gauge panel: any number of live gauges, each
// described by a GAUGE_INFO record, and a logo frame. In edit mode the
// operator draws new gauges with a rubber band, moves and sizes them by their
// frames and deletes them; outside edit mode one round or bar gauge carries
// the dyno's set point as its marker. Every run-loop tick feeds the gauges
// the live values of their channels.
//
// Records and controls are kept side by side: record i belongs to control i.
// A framed gauge's control sits in a TFrameDraw child of the panel; round
// gauges sit on the panel itself.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "gaugeedit/GaugeFontSettings.h"
#include "gaugeedit/GaugeInfo.h"
#include "gauges/ResizerPanel.h"

class QMenu;

namespace talmik7 {
class RGauge;
class TFrameDraw;
class TMakeRun;
class TQKBar;
}  // namespace talmik7

namespace talmik7 {
struct TStreamComponent;
}

namespace talmik7::gaugepanel {

struct TTemplateImage;

// What the panel tells the window that holds it.
class TMakeRunPanelEvents {
 public:
  virtual ~TMakeRunPanelEvents() = default;
  // A click on the panel between the gauges.
  virtual void MakeRunPanel1Click() = 0;
  virtual void MakeRunPanel1LogoMouseDown() = 0;
  // Sender: the gauge's control.
  virtual void MakeRunPanel1GaugeClick(QWidget* gauge) = 0;
  virtual void MakeRunPanel1GaugeDblClick(QWidget* gauge) = 0;
  // (x, y) in the gauge's own coordinates.
  virtual void MakeRunPanel1GaugeMouseUp(QWidget* gauge, Qt::MouseButton button, int x, int y) = 0;
};

// The listener of a panel no window holds (a template laid out, timed or
// saved again away from the make-run screen): every event is let go.
class TNoPanelEvents final : public TMakeRunPanelEvents {
 public:
  void MakeRunPanel1Click() override {}
  void MakeRunPanel1LogoMouseDown() override {}
  void MakeRunPanel1GaugeClick(QWidget*) override {}
  void MakeRunPanel1GaugeDblClick(QWidget*) override {}
  void MakeRunPanel1GaugeMouseUp(QWidget*, Qt::MouseButton, int, int) override {}
};

// Logo pictures: LOGO0..7 are 240 + 80 n pixels wide, FLAG0..7 140 + 40 n.
inline constexpr int kLogoSteps = 8;
QImage LogoPicture(int choice, int step);

// The logo size step of a panel size.
int LogoSizeStep(int width, int height);

class TMakeRunPanel : public TResizerPanel {
  Q_OBJECT

 public:
  // Delay of a requested deletion: after the event that asked for it.
  static constexpr int kDeleteDelayMs = 10;
  // A drawn rectangle smaller than this both ways is a click, not a gauge.
  static constexpr int kMinRectPx = 10;
  static constexpr TColor kCaptionColor = 0x00C08000;

  TMakeRunPanel(TMakeRunPanelEvents& events, QWidget* parent = nullptr);
  ~TMakeRunPanel() override;

  // Published.
  bool DrawRect() const { return drawRect_; }
  void SetDrawRect(bool on) { drawRect_ = on; }
  bool LastRectAddsGauge() const { return lastRectAdds_; }
  void SetLastRectAddsGauge(bool on) { lastRectAdds_ = on; }
  std::int32_t LastRectGauge() const { return lastRectGauge_; }
  void SetLastRectGauge(std::int32_t kind) { lastRectGauge_ = kind; }
  bool EditMode() const { return editMode_; }
  void setEditMode(bool on);
  const QImage& Tile() const { return tile_; }
  void SetTile(const QImage& tile);
  const QImage& Logo() const { return logo_; }
  void SetLogo(const QImage& logo);
  const gaugeedit::TGaugeFont& DefaultGaugeFont() const { return defaultFont_; }
  void SetDefaultGaugeFont(const gaugeedit::TGaugeFont& font) { defaultFont_ = font; }
  bool GaugesTied() const { return gaugesTied_; }
  void SetGaugesTied(bool on);

  // The gauges.
  int GaugeCount() const { return static_cast<int>(records_.size()); }
  gaugeedit::GAUGE_INFO& Gauge(int i) { return records_[static_cast<std::size_t>(i)]; }
  const gaugeedit::GAUGE_INFO& Gauge(int i) const { return records_[static_cast<std::size_t>(i)]; }
  QWidget* Control(int i) const { return controls_[static_cast<std::size_t>(i)]; }
  // The frame of a framed gauge's control, or null.
  TFrameDraw* FrameOf(const QWidget* control) const;
  // The record of a control (or of the frame that holds it); -1 when none.
  int FindGauge(const QObject* control) const;
  QWidget* SetPointGauge() const { return FSetPointGauge; }
  QWidget* SelectedGauge() const { return FSelectedGauge; }
  TFrameDraw* LogoFrame() const { return FLogoFrame; }
  int LogoChoice() const { return FLogoChoice; }
  int LogoSize() const { return FLogoSize; }
  bool FModified = false;

  // Creates the gauge of a record and appends both; a new gauge (no stream)
  // takes the default font and the record's range, a stored one the
  // properties of its component stream. Returns the new index, or -1 for a
  // kind the panel does not build (nothing is added).
  int addGauge(const gaugeedit::GAUGE_INFO& record, const TStreamComponent* stream = nullptr);

  // Templates: the panel's layout as a template file's bytes, and a
  // template read and checked applied to the panel (rescaled to its size).
  // Applying returns a line for each stored value taken inside its bound
  // (TemplateBounds()): those of the reading, then the gauges' places and
  // sizes, then their area together and each side it made smaller.
  std::vector<std::uint8_t> TemplateBytes();
  std::vector<std::string> ApplyTemplate(const TTemplateImage& image);
  // Both give the reason in `error` when they fail; a refused file changes
  // nothing. A loaded template's values taken inside their bounds are
  // listed in `bounded`.
  bool saveTemplate(const std::string& path, std::string& error);
  bool loadTemplate(const std::string& path, std::string& error, std::vector<std::string>* bounded = nullptr);
  // A finished rubber-band rectangle.
  void LastRectUpdate(int left, int top, int width, int height);
  // Raises a size to the kind's minimum.
  static void CheckConstraints(int& width, int& height, std::int32_t kind);
  // Deletion: DeleteSelected asks (edit mode only) and the delete timer
  // carries it out after the current event.
  void DeleteSelected(QWidget* control);
  void ClearGauges();
  void DelGauge(int index);
  bool DeletePending() const { return FPendingDelete != nullptr; }

  // While held, the round gauges draw nothing (new ones included): a
  // template and what follows it (values, ranges, fonts, titles) draw each
  // dial once, when the hold ends.
  void HoldGaugeDrawing();
  void ResumeGaugeDrawing();
  bool GaugeDrawingHeld() const { return gaugesHeld_; }
  // The round gauges only mark what changes until each is resumed (by the
  // titles' stretches, UpdateGaugeTitlesFrom, or ResumeDialDrawingFrom):
  // each dial is then drawn once, in a stretch of its own.
  void DeferDialDrawing();
  // Resumes the dials from `from` on for as long as `budget` allows (one
  // at least); the index to go on from, or -1 when all are done.
  int ResumeDialDrawingFrom(int from, std::chrono::microseconds budget);

  // Feeding, from the display-unit copy of the run; trends advance by the
  // timer interval.
  void UpdateGauges(const TMakeRun& run, int timerMs);
  // Every gauge without a reading (nothing connected): dashes or an empty dial.
  void ZeroGauges(int timerMs);

  // Set-point marks.
  void GaugeSetPoint(RGauge* g);
  void BarSetPoint(TQKBar* b);
  void MarkSetPoint();
  void UnmarkSetPoint();
  // Edit-mode selection: round gauges show their border, framed gauges
  // their frame's grips.
  void GaugeSelected(RGauge* g);
  void FramedSelected(QWidget* control);
  void UnmarkSelected();

  // The channels that may carry a set point.
  void SetLoadChannels(std::vector<ChannelId> ids) { FLoadChannels = std::move(ids); }
  const std::vector<ChannelId>& LoadChannels() const { return FLoadChannels; }
  bool LoadChannel(ChannelId id) const;

  // The set point a round or bar gauge keeps (display units), its marker
  // and its range; 0 for other kinds.
  double SetPointOf(int i) const;
  void SetSetPointOf(int i, double v);
  double MarkerOf(int i) const;
  void SetMarkerOf(int i, double v);
  double MinimumOf(int i) const;
  double MaximumOf(int i) const;
  // The value of a round or bar gauge's scale under a point of its control,
  // as a left click there would record it; 0 for other kinds.
  double ScaleTicAt(int i, QPoint at) const;

  // The logo frame's menu (two exclusive items: logo, flag), kept by the owner.
  void SetLogoMenu(QMenu* menu);
  void LogoSelect(int choice);
  // Scales the gauges, then picks the logo size step of the new size.
  void WMSize(int clientWidth, int clientHeight) override;
  // Keeps the logo frame inside the panel.
  void UpdateLogoFrame();

  // The rubber band as it is shown (empty when none).
  QRect RubberBand() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateFramed(const gaugeedit::GAUGE_INFO& rec, TFrameDraw* frame, const TStreamComponent* stream);
  // addGauge without taking stock of the panel's children afterwards (a
  // template takes stock once, after its last gauge).
  int PlaceGauge(const gaugeedit::GAUGE_INFO& record, const TStreamComponent* stream);
  void ConnectRound(RGauge* g);
  void ConnectFiltered(QWidget* control);
  void FrameResized(QObject* frame);
  // A readout's title (the label just above it) follows the readout while
  // the operator drags it.
  void ReadoutDragged(QObject* frame);
  // The label that titles the readout of record `readout` placed at `at`; -1 when none.
  int TitleOf(int readout, const QRect& at) const;
  void GaugeResized(QObject* gauge);
  void RecordGeometry(int index, const QRect& r);
  // One gauge's values; a null run feeds zeros.
  void FeedGauge(const gaugeedit::GAUGE_INFO& rec, QWidget* c, const TMakeRun* run, int timerMs);
  void DeleteTimerTimer();
  // Takes a gauge's control (or its frame) off the panel; the record stays.
  void DropControl(int index);
  void LogoResized();
  void LoadLogo();
  void RaiseLogo();
  void ShowBand(QPoint to);

  TMakeRunPanelEvents& events_;
  std::vector<gaugeedit::GAUGE_INFO> records_;
  std::vector<QPointer<QWidget>> controls_;
  QPointer<QWidget> FSetPointGauge;
  QPointer<QWidget> FSelectedGauge;
  QPointer<QWidget> FPendingDelete;
  TFrameDraw* FLogoFrame = nullptr;
  QPointer<QMenu> FLogoMenu;
  int FLogoChoice = 0;
  int FLogoSize = 0;
  std::vector<ChannelId> FLoadChannels;
  QTimer FDeleteTimer;

  bool drawRect_ = false, lastRectAdds_ = false, editMode_ = false, gaugesTied_ = true;
  bool gaugesHeld_ = false;
  std::int32_t lastRectGauge_ = gaugeedit::gkNone;
  QImage tile_, logo_;
  gaugeedit::TGaugeFont defaultFont_;

  // Rubber band: the overlay that shows it, and the drag.
  QWidget* band_ = nullptr;
  bool dragging_ = false, bandShown_ = false;
  QPoint bandStart_, bandEnd_;
  // A press on a filtered gauge, so that its release counts as a click.
  QPointer<QObject> pressed_;
  // The readout being dragged and its title with where the title was when the drag began.
  struct TitleDrag {
    QPointer<QWidget> readout, title;
    QPoint titleStart;
  } titleDrag_;
};

}  // namespace talmik7::gaugepanel
