// The small graph that shows a load test's target curve: x/y series drawn as
// lines inside a rounded grid with dotted grid lines, axis labels, a centred
// title and optional square markers; automatic scaling, panning with the left
// button, and the same picture drawn into a rectangle of a printed page.
//
// Series and markers are kept in data units; a point is drawn only when it
// lies strictly inside both axis ranges, and a point that is no number or
// lies outside breaks its line.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QPainter;

namespace talmik7::loadtest {

class TCycleGraph : public QWidget {
  Q_OBJECT

 public:
  struct TSeries {
    std::vector<double> x, y;
    QColor color = Qt::red;
    int width = 1;
  };
  struct TMarker {
    double x = 0.0, y = 0.0;
    QColor color = Qt::red;
    int width = 1;
    bool selected = false;
  };

  // The grid steps one axis chooses from, and the decimals of their labels.
  static constexpr std::array<double, 16> kSteps = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,   2,
                                                    5,    10,   25,   50,  100, 250, 500, 1000};
  static constexpr std::array<int, 16> kDecimals = {2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Data outside this window is left out of the scale.
  static constexpr double kScaleWindow = 25000.0;

  explicit TCycleGraph(QWidget* parent = nullptr);

  // ---- properties
  int Border = 30;  // pixels between the control's edge and the grid
  int Radius = 10;  // corner size of the grid's frame
  QColor BackgroundColor = QColor(192, 192, 192);
  QColor MinorGridColor = Qt::gray;
  QColor MajorGridColor = Qt::black;
  QColor GraphColor = Qt::white;
  bool Transparent = false;
  bool PanGraph = false;
  int MarkerRange = 4;  // half size of a marker square, pixels
  QFont AxisFont() const { return axisFont_; }
  void SetAxisFont(const QFont& font);
  QString Title() const { return title_; }
  // Repaints only when the text changes.
  void SetTitle(const QString& title);

  // ---- data
  void ClearData();
  void ClearMarkers();
  int AddData(const double* x, const double* y, int count, const QColor& color, int width, bool redraw);
  int AddMarkers(const double* x, const double* y, int count, const QColor& color, int width, bool redraw);
  void SelectMarker(int set, int marker, bool selected, bool redraw);
  // Axis limits from the data with a 10 % margin; a flat axis gets +-1.
  void SetScale(bool redraw);
  const std::vector<TSeries>& Series() const { return series_; }
  const std::vector<std::vector<TMarker>>& Markers() const { return markers_; }

  double XMin() const { return xmin_; }
  double XMax() const { return xmax_; }
  double YMin() const { return ymin_; }
  double YMax() const { return ymax_; }
  // The grid of the last paint (empty before the first).
  QRect GridRect() const { return grid_; }

  bool InGrid(int x, int y) const;
  void ConvertToPoint(double& x, double& y) const;
  void GetMarkerRange(double& dx, double& dy) const;

  // The graph in rectangle r of a page, border, corners and markers scaled
  // by r's width to the screen grid's; markers drawn with pen width `width`.
  // A graph never painted, or a rectangle too narrow for its border, gives nothing.
  void DrawGraphToPrint(QPainter& painter, const QRect& r, int width) const;

  // The index into kSteps for an axis of `pixels` length spanning `span`
  // data units, with lines at least `minSpacing` pixels apart.
  static int StepIndex(int pixels, double span, double minSpacing);
  // The minimum line spacing of a grid: 0.17 of its larger side, at least 75.
  static double MinSpacing(const QRect& grid);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct TFrame {
    QRect grid;
    int radius = 0;
    int markerHalf = 0;
    int markerWidth = -1;  // -1: each marker's own
  };
  void DrawAll(QPainter& p, const QRect& whole, const TFrame& f) const;
  void DrawGrid(QPainter& p, const QRect& grid) const;
  void DrawLabels(QPainter& p, const QRect& grid) const;
  void DrawTitles(QPainter& p, const QRect& band) const;
  void DrawData(QPainter& p, const QRect& grid) const;
  void DrawMarkers(QPainter& p, const QRect& grid, int half, int width) const;

  QFont axisFont_;
  QString title_;
  std::vector<TSeries> series_;
  std::vector<std::vector<TMarker>> markers_;
  double xmin_ = 0.0, xmax_ = 1.0, ymin_ = 0.0, ymax_ = 1.0;
  QRect grid_;
  QPoint press_;
  double pressLimits_[4] = {0, 0, 0, 0};
  bool panning_ = false;
};

}  // namespace talmik7::loadtest
