// The graph control: titles, banner, the placing of the axis buttons that
// caption the axes, the label boxes and the tick-label primitives.
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/model/GraphValues.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

// Draws the main title and subtitle centred, then narrows the layout for the steps that follow:
// PlotArea loses the bottom title's strip and ClientArea starts below the two title lines.
// DrawGraph resets both rectangles to the whole control beforehand, since the edges set here are
// the starting point for DrawBanner and DrawHorzAxisLabel.
int TRVGraph::DrawTitles(QPainter& p) {
  int plotBottom = Trunc(DrawHeight);
  int h1 = 0, h2 = 0;
  p.setBrush(Qt::NoBrush);
  if (!MainTitle.isEmpty()) {
    p.setFont(MainTitleFont.Font);
    p.setPen(ToQColor(ColorMainTitle));
    const QFontMetrics fm(MainTitleFont.Font);
    h1 = fm.height();
    p.drawText(Trunc(DrawWidth * 0.5 - fm.horizontalAdvance(MainTitle) / 2), h1 / 4 + fm.ascent(), MainTitle);
  }
  if (!SubTitle.isEmpty()) {
    p.setFont(SubTitleFont.Font);
    p.setPen(ToQColor(ColorSubTitle));
    const QFontMetrics fm(SubTitleFont.Font);
    h2 = fm.height();
    // h1 stays 0 without a main title, so the subtitle moves up into its place.
    p.drawText(Trunc(DrawWidth * 0.5 - fm.horizontalAdvance(SubTitle) / 2), (h1 / 4) * 5 + h2 / 4 + fm.ascent(),
               SubTitle);
  }
  if (!BottomTitle.isEmpty()) plotBottom -= Trunc(QFontMetrics(BottomTitleFont.Font).height() * 1.5);
  // QRect's bottom is inclusive, hence the - 1 wherever an exclusive edge is stored here and the +
  // 1 where one is read back.
  scale_.PlotArea.setBottom(plotBottom - 1);
  // Each title takes 1.25 times its height, plus 10 pixels of air: heights 20 and 16 give Trunc(25
  // + 0.5 + 20 + 0.5) + 10 = 56, and no titles give 11.
  ClientArea.setTop(Trunc(h1 * 1.25 + 0.5 + h2 * 1.25 + 0.5) + 10);
  return ClientArea.top();
}

// Places the banner at the top of ClientArea and moves that top down by the height used, so the
// graphs divided afterwards start under it. A missing or empty image leaves the layout alone.
void TRVGraph::DrawBanner(QPainter& p) {
  if (!ShowBanner || BannerImage.isNull() || BannerImage.height() == 0) return;
  const int W = BannerImage.width(), H = BannerImage.height();
  const QRect A = ClientArea;
  // DrawGraph calls this before DivideStack, so this is still the first graph's rectangle from the
  // previous layout. When the background has to be redrawn, DrawGraph puts the earlier rectangles
  // back first so that the banner comes out at the same size.
  const QRect G0 = scale_.GraphRects[0];
  const int aw = A.width(), ah = A.height(), gw = G0.width();
  // A banner at least as wide in proportion as 608:104 is stretched over the full width, provided
  // its height at the graph's width stays under a third of the area.
  if (static_cast<double>(W) / H >= 608.0 / 104.0 && H * gw / W < ah / 3) {
    const int h = H * aw / W;
    p.drawImage(QRect(A.left(), A.top(), aw, h), BannerImage);
    ClientArea.setTop(A.top() + h);
    return;
  }
  // Other banners are fitted by height and centred, keeping their proportions. With ah = 600, gw =
  // 608 and an image of 304 x 208, b is min(200, 104) = 104 and w is 104 * 304 / 208 = 152.
  const int b = Trunc(std::min(ah / 3.0, gw * 104.0 / 608.0));
  if (b <= 0) return;
  const int w = b * W / H;
  const int cx = (A.left() + A.right() + 1) / 2;
  p.drawImage(QRect(QPoint(cx - w / 2, A.top()), QPoint(cx + w / 2 - 1, A.top() + b - 1)), BannerImage);
  ClientArea.setTop(A.top() + b);
}

// Builds a caption from the channel the button's tag points to in DistinctIds; a tag outside that
// list keeps the caption the button already has. Instance 0 goes unmarked, while a higher one is
// shown counted from 1, so a value of 1 reads " - 2".
QString TRVGraph::AxisButtonCaption(int axis, bool vertical, int graphHeight) const {
  const TPanelButton* b = AxisButtons[I(axis)];
  const int t = b->Tag();
  if (t < 0 || t >= static_cast<int>(Data->DistinctIds.size())) return b->Caption();
  const auto name = [&](const std::vector<std::string>& names) {
    return t < static_cast<int>(names.size()) ? QString::fromStdString(names[I(t)]) : QString();
  };
  const std::uint32_t high = ChannelType::InstanceOf(Data->DistinctIds[I(t)]);
  if (!vertical) {
    QString c = " " + name(Data->ChannelUnitNames) + " ";
    if (high != 0) c += QStringLiteral(" - %1 ").arg(high + 1);
    return c;
  }
  const QString instance = high == 0 ? QString() : QStringLiteral(" - %1").arg(high + 1) + (axis % 2 == 0 ? " " : "");
  QString c = " " + name(Data->ChannelUnitNames) + instance + " ";
  // Too long for the graph's height: the unit alone.
  const QFontMetrics fm(AxisBtnFont.Font);
  // The 1.2 matches the margin the buttons get around their captions. A 100 pixel caption needs
  // 120, so a graph 110 high (114 < 120) switches to the entry from ChannelShortNames, still with
  // its instance number.
  if (graphHeight + 4 < 1.2 * fm.horizontalAdvance(c)) c = " " + name(Data->ChannelShortNames) + instance + " ";
  return c;
}

// Places the horizontal axis button and takes its strip off the bottom of PlotArea and ClientArea.
// It starts from the PlotArea bottom that DrawTitles set and must run before DivideStack, which
// shares out the ClientArea left here.
void TRVGraph::DrawHorzAxisLabel() {
  TPanelButton* b = AxisButtons[0];
  int plotBottom = scale_.PlotArea.bottom() + 1;
  // Without runs there is no channel to caption, so the bottom edge is worked out afresh from the
  // control's height.
  if (Data->NumRuns() == 0) {
    b->hide();
    plotBottom = height() - 20;
    if (!BottomTitle.isEmpty()) plotBottom -= QFontMetrics(font()).height() + 3;
    scale_.PlotArea.setBottom(plotBottom - 1);
    ClientArea.setBottom(plotBottom - 6 - 1);
    return;
  }
  b->SetFont(AxisBtnFont.Font);
  b->SetCaption(AxisButtonCaption(0, false, 0));
  const int w = Trunc(b->CaptionWidth() * 1.2), h = Trunc(b->CaptionHeight() * 1.2);
  // The strip is one and a half button heights, which leaves half a button free below it: a bottom
  // of 600 and h = 24 put the button at 564.
  plotBottom = Trunc(plotBottom - h * 1.5);
  scale_.PlotArea.setBottom(plotBottom - 1);
  b->setGeometry(Trunc((DrawWidth - w) * 0.5), plotBottom, w, h);
  b->show();
  // One and a half label lines stay free between graphs and button, and 5 more pixels when a
  // shadow is drawn. From 564 with a label height of 14 and a shadow, the bottom is 549 - 6
  // less...
  ClientArea.setBottom(Trunc(plotBottom - scale_.AxisLabelHeight * 1.5) - (ShowShadow ? 5 : 0) - 1);
}

// Places the two vertical captions of graph g: axis 2g + 1 on the left and 2g + 2 on the right,
// axis 0 being the horizontal one. The graph rectangles must be divided before this call, as
// button height and caption choice depend on them.
void TRVGraph::DrawVertAxisLabel(int g) {
  TPanelButton* L = AxisButtons[I(2 * g + 1)];
  TPanelButton* R = AxisButtons[I(2 * g + 2)];
  if (Data->NumRuns() == 0) {
    L->hide();
    R->hide();
    scale_.PlotArea.setLeft(5);
    scale_.PlotArea.setRight(Trunc(DrawWidth - 15) - 1);
    return;
  }
  const QRect G = scale_.GraphRects[I(g)];
  const int gh = G.height();
  const auto place = [&](TPanelButton* b, int axis) {
    b->SetFont(AxisBtnFont.Font);
    b->SetCaption(AxisButtonCaption(axis, true, gh));
    const int w = Trunc(b->CaptionWidth() * 1.2), h = std::max(gh - 6, 1);
    // Half a button width stays free at the control's edge on either side, so button and margin
    // together take the 1.5 widths that PlotArea gives up below.
    const int left = axis % 2 == 1 ? w / 2 : Trunc(DrawWidth - w * 1.5);
    b->setGeometry(left, (G.top() + G.bottom() + 1) / 2 - h / 2, w, h);
    b->show();
    return w;
  };
  scale_.PlotArea.setLeft(Trunc(place(L, 2 * g + 1) * 1.5));
  scale_.PlotArea.setRight(Trunc(DrawWidth - place(R, 2 * g + 2) * 1.5) - 1);
}

// ---- label boxes ----

void TRVGraph::SetLabelType(int t) {
  // A type outside 0 to 5 becomes 0, for which DrawLabels hides the built-in boxes.
  if (Assign(LabelType, t < 0 || t > 5 ? 0 : t)) ViewChanged(TViewChange::Draw);
}

// The order of creation matters: DrawLabels picks boxes by their index, 0 to 2 for maxima, 3 for
// conditions, 4 for run titles, 5 to 7 for areas. A new box stays hidden until a drawing pass
// shows it.
TMultiLabel* TRVGraph::AddLabel() {
  auto* box = new TMultiLabel(this);
  box->hide();
  box->Style = pbsDrag;
  box->SetTransparent(true);
  box->OnMouseEnter = [this](QObject* s) { MouseEnterLabel(s); };
  MultiLabels.push_back(box);
  MultiLabelCount = static_cast<int>(MultiLabels.size());
  return box;
}

// Attaches a dragged box to the graph its top edge was dropped on. Its position is kept as a
// percentage of that graph's rectangle; a drop that matches no other graph changes nothing.
void TRVGraph::LabelMoved(QObject* Sender, QObject*, int, int) {
  TMultiLabel* box = nullptr;
  for (std::size_t i = 0; i < std::min<std::size_t>(10, MultiLabels.size()); ++i)
    if (MultiLabels[i] == Sender) box = MultiLabels[i];
  if (!box) return;
  const int c = box->FGraphIndex;
  const int top = box->y();
  const auto bottom = [&](int g) { return scale_.GraphRects[I(g)].bottom() + 1; };
  for (int g = 0; g < scale_.NumGraphs; ++g) {
    if (g == c) continue;
    const bool match = g == 0 ? top <= bottom(0) : g == 1 ? top > bottom(0) && top <= bottom(1) : top > bottom(1);
    if (!match) continue;
    const QRect R = scale_.GraphRects[I(g)];
    box->FGraphIndex = g;
    // With R.left() = 50 and a width of 400, a box at x = 150 is stored as 25 percent. The check
    // avoids dividing by an empty rectangle.
    if (R.width() > 0) box->FXPercent = static_cast<float>((box->x() - R.left()) * 100.0 / R.width());
    if (R.height() > 0) box->FYPercent = static_cast<float>((box->y() - R.top()) * 100.0 / R.height());
    box->SetRect(R);
    return;
  }
}

// Takes the coordinate read-out off when the pointer moves onto a label box. The saved pixels go
// back into ScreenImage itself, because a repaint alone would show the read-out again; MouseGraph
// = -1 keeps a second call from repeating this.
void TRVGraph::MouseEnterLabel(QObject*) {
  if (MouseGraph < 0 || !DisplayCoordinates) return;
  if (!CoordBackground.isNull()) {
    QPainter s(&ScreenImage);
    s.drawImage(CoordRect.topLeft(), CoordBackground);
    update(CoordRect);
  }
  MouseGraph = -1;
}

// Draws one tick label with its top at y and then advances the caller's value by step, so repeated
// calls walk along the axis. An axis outside the range falls back to plain "%f".
void TRVGraph::DrawLabel(QPainter& p, int x, int y, float* value, float step, int axis) {
  if (!value) return;
  const char* fmt =
      axis >= 0 && axis < kAxes
          ? TGraphScale::kAxisLabelFormats[I(std::clamp(scale_.ScaleIndex[I(axis)], 0, TGraphScale::kSteps - 1))]
          : nullptr;
  const QString t = QString::fromStdString(fmt ? Format(fmt, *value) : FormatC("%f", *value));
  p.drawText(x, y + QFontMetrics(p.font()).ascent(), t);
  *value += step;
}

std::string TRVGraph::Lbl2Str(float value, float step) {
  const double s = std::abs(static_cast<double>(step));
  int n = 0;
  if (s > 0)
    while (n < 20 && std::trunc(s * std::pow(10.0, n) + 0.00001) == 0) ++n;
  return FormatC("%.*f", n, value);
}

namespace {

// Gives a row label the box font (when its face or size differ) and a text;
// true when something changed.
bool Put(QLabel* l, const QFont& f, const QString& text) {
  // A height of 0 marks a row that DrawLabels collapsed; counting it as a change gets it fitted
  // again even when its text is the same.
  bool changed = l->height() == 0;
  if (l->font().family() != f.family() || l->font().pixelSize() != f.pixelSize() ||
      l->font().pointSizeF() != f.pointSizeF()) {
    l->setFont(f);
    changed = true;
  }
  if (l->text() != text) {
    l->setText(text);
    changed = true;
  }
  if (changed || l->isHidden()) {
    l->show();
    TMultiLabel::FitLabel(l);
  }
  return changed;
}

// Leaves an unchanged palette alone, so a drawing pass does not restyle labels for nothing.
void SetColour(QLabel* l, TColor c) {
  QPalette pal = l->palette();
  if (pal.color(QPalette::WindowText) == ToQColor(c)) return;
  pal.setColor(QPalette::WindowText, ToQColor(c));
  l->setPalette(pal);
}

}  // namespace

// Fills, places and shows the boxes of the current LabelType and hides other ones. Each branch
// collects in "changed" whether a row's text, font or size differs, so that CheckLabels runs only
// then and not on every pass.
void TRVGraph::DrawLabels() {
  const int nRuns = Data->NumRuns();
  const auto hideRange = [&](int from, int to) {
    for (int i = std::max(from, 0); i <= to && i < static_cast<int>(MultiLabels.size()); ++i) MultiLabels[I(i)]->hide();
  };
  if (nRuns == 0 || LabelType == 0) {
    hideRange(0, 7);
    return;
  }
  const QFont font = MultiLabelFont.Font;
  const auto longName = [&](int axis) {
    const int t = AxisButtons[I(axis)] ? AxisButtons[I(axis)]->Tag() : -1;
    return t >= 0 && t < static_cast<int>(Data->ChannelNames.size()) ? QString::fromStdString(Data->ChannelNames[I(t)])
                                                                     : QString();
  };
  const auto rows = [&](TMultiLabel* box) {
    // One row per run; a new row count also counts as a change.
    if (box->FCount == nRuns) return false;
    box->SetNumLabels(nRuns);
    return true;
  };
  const auto icon = [&](TMultiLabel* box, int r) {
    box->SetIconImage(r < static_cast<int>(RunImages.size()) ? &RunImages[I(r)] : nullptr, r);
  };
  const auto fmt = [](const char* f, const auto&... args) { return QString::fromStdString(Format(f, args...)); };
  const auto colourAll = [&](TMultiLabel* box) {
    for (int r = 0; r < box->FCount; ++r) {
      SetColour(box->NameLabel(r), MultiLabelFont.Color);
      SetColour(box->ValueLabel(r), MultiLabelFont.Color);
    }
  };
  const auto runName = [&](int r) { return Data->Runs[I(r)]->FileName; };
  const QString maxText = GetGraphString(16), areaText = GetGraphString(17);

  switch (LabelType) {
    case 1:
    case 5: {
      const bool areas = LabelType == 5;
      for (int g = 0; g < scale_.NumGraphs; ++g) {
        TMultiLabel* box = MultiLabels[I(areas ? g + 5 : g)];
        // Selected and SelectedIds count channels from 0 while axes count from 1 here, so graph 1
        // has channels 2 and 3 on axes 3 and 4.
        const int ls = 2 * g, rs = 2 * g + 1;
        bool leftUsed = Data->IsAxisUsed(2 * g + 1), rightUsed = Data->IsAxisUsed(2 * g + 2);
        bool changed = rows(box);
        if (!areas) colourAll(box);
        const QString Lname = longName(2 * g + 1), Rname = longName(2 * g + 2);
        for (int r = 0; r < nRuns; ++r) {
          TRunData& run = *Data->Runs[I(r)];
          QLabel* name = box->NameLabel(r);
          QLabel* value = box->ValueLabel(r);
          const TChannel* lc = run.Selected[I(ls)];
          const TChannel* rc = run.Selected[I(rs)];
          bool hasL = lc != nullptr, hasR = rc != nullptr;
          if (!areas) {
            // Air-fuel and gear channels get no maximum. Clearing leftUsed or rightUsed as well
            // hides the box further down when nothing else is on the graph.
            const auto excluded = [](const TChannel* c) {
              return c && (c->Id == ChannelType::AirFuel || c->Id == ChannelType::Gear);
            };
            if (excluded(lc)) hasL = leftUsed = false;
            if (excluded(rc)) hasR = rightUsed = false;
          }
          if (hasL || hasR) {
            if (areas) {
              const auto text = [&](const TChannel* c, const QString& n) {
                return fmt("%s %s %s = %f", runName(r), n, areaText, area_.Of(c).Area);
              };
              // The first label takes the left channel, or the right one if it is alone, so a
              // single area never leaves an empty first line.
              const QString a = hasL ? text(lc, Lname) : text(rc, Rname);
              const QString b = hasL && hasR ? text(rc, Rname) : QString();
              changed |= Put(name, font, a);
              changed |= Put(value, font, b);
              const int slot = static_cast<int>(run.Pens[0].Color);
              SetColour(name, GetLineColor(slot, hasL ? 0 : 1));
              SetColour(value, GetLineColor(slot, 1));
            } else if (hasL) {
              changed |= Put(name, font, fmt("%s %s %s = %f ", runName(r), maxText, Lname, lc->Max));
              changed |= Put(value, font, hasR ? fmt("    %s %s = %f", maxText, Rname, rc->Max) : QString());
            } else {
              changed |= Put(name, font, fmt("%s %s %s = %f ", runName(r), maxText, Rname, rc->Max));
              changed |= Put(value, font, QString());
            }
          } else if (areas) {
            // A run without a channel on this graph: a row of no height.
            if (name->height() != 0 || value->height() != 0) changed = true;
            // The labels keep their width and only lose their height, and Put restores them once
            // the run has a channel here again.
            name->resize(name->width(), 0);
            value->resize(value->width(), 0);
          } else {
            const auto ok = [](ChannelId id) {
              return id != ChannelType::None && id != ChannelType::AirFuel && id != ChannelType::Gear;
            };
            // "N/A" is meant for a channel that is selected but that this run lacks; a side with
            // no selection, air-fuel or gear stays blank.
            const bool leftOK = ok(Data->SelectedIds[I(ls)]), rightOK = ok(Data->SelectedIds[I(rs)]);
            const QString na = QStringLiteral("N/A");
            QString a, b;
            if (leftOK) a = fmt("%s %s %s = %s ", runName(r), maxText, Lname, na);
            if (leftOK && rightOK) b = fmt("    %s %s = %s ", maxText, Rname, na);
            // With only the right side valid the first label is empty, so this text has to carry
            // the run's name itself.
            if (rightOK && !leftOK) b = fmt("    %s %s %s = %s ", runName(r), maxText, Rname, na);
            changed |= Put(name, font, a);
            changed |= Put(value, font, b);
          }
          icon(box, r);
        }
        // The box follows its own FGraphIndex rather than g, because LabelMoved may have attached
        // it to another graph.
        box->SetRect(scale_.GraphRects[I(std::clamp(box->FGraphIndex, 0, 2))]);
        if (changed && (Data->IsAxisUsed(2 * g + 1) || Data->IsAxisUsed(2 * g + 2))) box->CheckLabels();
        if (areas || leftUsed || rightUsed) {
          box->show();
          box->raise();
        } else {
          box->hide();
        }
      }
      if (areas) {
        // With two graphs the area boxes 5 and 6 stay, while 0 to 4 and everything from 7 on are
        // hidden.
        hideRange(0, 4);
        hideRange(scale_.NumGraphs + 5, MultiLabelCount - 1);
      } else {
        hideRange(scale_.NumGraphs, MultiLabelCount - 1);
      }
      break;
    }
    case 2:
    case 3: {
      const int n = LabelType == 2 ? 3 : 4;
      TMultiLabel* box = MultiLabels[I(n)];
      bool changed = rows(box);
      colourAll(box);
      for (int r = 0; r < nRuns; ++r) {
        const TRunData& run = *Data->Runs[I(r)];
        QString text;
        if (LabelType == 2)
          text = GetConditionsString(r);
        else if (!run.Title.empty())
          text = fmt("%s %s", run.FileName, run.Title);
        else
          text = fmt("%s", run.FileName);
        changed |= Put(box->NameLabel(r), font, text);
        QLabel* value = box->ValueLabel(r);
        value->hide();
        // These boxes use one label per row. The unused one is narrowed to width 0 so it takes no
        // room, which counts as a change only the first time.
        if (value->width() != 0) {
          value->resize(0, value->height());
          changed = true;
        }
        icon(box, r);
      }
      box->SetRect(scale_.GraphRects[0]);
      if (changed) box->CheckLabels();
      box->show();
      box->raise();
      hideRange(0, n - 1);
      hideRange(n + 1, MultiLabelCount - 1);
      break;
    }
    case 4:
      // The handler runs before the boxes are placed, so a graph index it sets takes effect in
      // this same pass.
      if (OnUpdateCustomLabels) OnUpdateCustomLabels(this);
      for (int i = kLabelBoxes; i < static_cast<int>(MultiLabels.size()); ++i) {
        TMultiLabel* box = MultiLabels[I(i)];
        // A custom box tied to no graph is placed relative to the whole control.
        if (box->FGraphIndex >= 0 && box->FGraphIndex <= 2)
          box->SetRect(scale_.GraphRects[I(box->FGraphIndex)]);
        else
          box->SetRect(rect());
      }
      hideRange(0, 7);
      break;
    default:
      break;
  }
}

}  // namespace talmik7
