/*
 * Writes gauge controls as component streams and gives read streams back to them. A gauge kind is
 * looked up in one table, whose row holds the stream class name and three functions made for the
 * concrete control class; the public gauge functions go through that row. Writing, applying and
 * asking for a stored number all use the same property table of the class. QLabel brings no such
 * table, so one is built here on first use.
 */
#include "gaugeedit/GaugeStreams.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <variant>

#include "gaugeedit/GaugeInfo.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"

namespace talmik7::gaugeedit {

namespace {

constexpr const char* kFrameClass = "TFrameDraw";
constexpr const char* kLabelClass = "TLabel";
// The label's face and size before its stream: what the panel gives a new label.
constexpr const char* kLabelFace = "Arial";
constexpr int kLabelHeightPx = -11;  // 8 points at 96 dpi

// Streams a control through its class's table, with the class's own calls
// around the reading (drawing held back until everything is read).
template <class C>
void Write(ByteWriter& out, const char* cls, QWidget* w) {
  WriteComponent(out, cls, "", *static_cast<C*>(w), C::Properties());
}

template <class C>
void Apply(const TStreamComponent& comp, QWidget* w) {
  auto* c = static_cast<C*>(w);
  // Each call is tested for by itself and dropped where the class has no such member, so a control
  // class can have both, one or neither.
  if constexpr (requires { c->BeginLoading(); }) c->BeginLoading();
  ApplyComponent(comp, *c, C::Properties());
  if constexpr (requires { c->Loaded(); }) c->Loaded();
}

// Whole and floating values both come out as double. Enum, set and colour properties held as
// std::int32_t count as numbers too; a string or a bool gives none.
std::optional<double> NumberIn(const TPropValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  return std::nullopt;
}

// A number of a new control of the class once `comp` is applied (none: as
// it starts).
template <class C>
std::optional<double> StoredNumberOf(const TPropTable<C>& table, const TStreamComponent* comp, std::string_view name) {
  const TPropInfo<C>* row = FindProp(table, name);
  if (!row) return std::nullopt;
  // The two fallbacks differ: an unknown name has already returned none, while a known property
  // without an applied value gives the row's Initial. A label without a component thus answers -11
  // for "Font.Height".
  const std::optional<TPropValue> applied = comp ? AppliedValue(*comp, *row) : std::nullopt;
  return NumberIn(applied ? *applied : row->Initial);
}

template <class C>
std::optional<double> Stored(const TStreamComponent* comp, std::string_view name) {
  return StoredNumberOf(C::Properties(), comp, name);
}

// One gauge kind with its stream class name and the functions that treat the QWidget as that
// class. Plain function pointers let a single table hold template instances made for different
// classes.
struct StreamRow {
  std::int32_t kind;
  const char* cls;
  void (*write)(ByteWriter&, const char*, QWidget*);
  void (*apply)(const TStreamComponent&, QWidget*);
  std::optional<double> (*stored)(const TStreamComponent*, std::string_view);
};

// QLabel is a Qt class without a Properties() member, so the label passes LabelProperties() itself
// instead of using the templates above.
void WriteLabel(ByteWriter& out, const char* cls, QWidget* w) {
  WriteComponent(out, cls, "", *static_cast<QLabel*>(w), LabelProperties());
}
void ApplyLabel(const TStreamComponent& comp, QWidget* w) {
  ApplyComponent(comp, *static_cast<QLabel*>(w), LabelProperties());
}
std::optional<double> StoredLabel(const TStreamComponent* comp, std::string_view name) {
  return StoredNumberOf(LabelProperties(), comp, name);
}

// Lookup goes by kind, because kinds can share a class: gkRound and gkHalf both stream as
// "RGauge", so a class name alone does not tell the kind. gkPanel has no row and therefore no
// stream.
constexpr StreamRow kStreams[] = {
    {gkRound, "RGauge", &Write<RGauge>, &Apply<RGauge>, &Stored<RGauge>},
    {gkHalf, "RGauge", &Write<RGauge>, &Apply<RGauge>, &Stored<RGauge>},
    {gkHBar, "TQKBar", &Write<TQKBar>, &Apply<TQKBar>, &Stored<TQKBar>},
    {gkVBar, "TQKBar", &Write<TQKBar>, &Apply<TQKBar>, &Stored<TQKBar>},
    {gkHMultiBar, "TQKMultiBar", &Write<TQKMultiBar>, &Apply<TQKMultiBar>, &Stored<TQKMultiBar>},
    {gkVMultiBar, "TQKMultiBar", &Write<TQKMultiBar>, &Apply<TQKMultiBar>, &Stored<TQKMultiBar>},
    {gkLabel, kLabelClass, &WriteLabel, &ApplyLabel, &StoredLabel},
    {gkDigital, "TQKLiquidIndicator", &Write<TQKLiquidIndicator>, &Apply<TQKLiquidIndicator>,
     &Stored<TQKLiquidIndicator>},
    {gkTrend, "TQKTrend", &Write<TQKTrend>, &Apply<TQKTrend>, &Stored<TQKTrend>},
    {gkLED, "TQKLED", &Write<TQKLED>, &Apply<TQKLED>, &Stored<TQKLED>},
};

const StreamRow* RowOf(std::int32_t kind) {
  for (const StreamRow& r : kStreams)
    if (r.kind == kind) return &r;
  return nullptr;
}

// Packs the style into bits in the order of the "Font.Style" names: bold and underline give 1 + 4
// = 5. The setter of that property tests the same bits, so the two must change together.
int Style(const QFont& f) {
  return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

}  // namespace

const char* GaugeClassName(std::int32_t kind) {
  const StreamRow* r = RowOf(kind);
  return r ? r->cls : nullptr;
}

std::optional<double> StoredNumber(std::int32_t kind, const TStreamComponent* comp, std::string_view name) {
  const StreamRow* r = RowOf(kind);
  if (!r) return std::nullopt;
  // A stream of another class is not applied: the control keeps its own.
  return r->stored(comp && comp->ClassName == r->cls ? comp : nullptr, name);
}

void WriteGaugeStream(ByteWriter& out, std::int32_t kind, QWidget* control) {
  // A kind without a row or a null control writes nothing and reports nothing, so a call does not
  // guarantee a stream in `out`.
  if (const StreamRow* r = RowOf(kind); r && control) r->write(out, r->cls, control);
}

bool ApplyGaugeStream(const TStreamComponent& comp, std::int32_t kind, QWidget* control) {
  const StreamRow* r = RowOf(kind);
  // This compares the stream with the kind, not with the widget. The caller must pass a control of
  // the class that belongs to `kind`, since the row's function casts it without a check.
  if (!r || !control || comp.ClassName != r->cls) return false;
  r->apply(comp, control);
  return true;
}

void WriteFrameStream(ByteWriter& out, TFrameDrawBase& frame) {
  WriteComponent(out, kFrameClass, "", frame, TFrameDrawBase::Properties());
}

bool ApplyFrameStream(const TStreamComponent& comp, TFrameDrawBase& frame) {
  if (comp.ClassName != kFrameClass) return false;
  ApplyComponent(comp, frame, TFrameDrawBase::Properties());
  return true;
}

int LabelFontSize(const QLabel& label) {
  const QFont& f = label.font();
  // Qt reports -1 points for a font sized in pixels, which is how SetLabelFontSize and the
  // "Font.Height" setter leave it. Then the pixels are converted: 11 * 72 / 96 = 8.25, rounded to
  // 8.
  if (f.pointSize() > 0) return f.pointSize();
  return static_cast<int>(std::lround(f.pixelSize() * 72.0 / 96.0));
}

void SetLabelFontSize(QLabel& label, int points) {
  // The size is set in pixels, so LabelFontSize reads it back through its pixel branch. The lower
  // bound of 1 matters because Qt ignores a pixel size of 0 or less.
  QFont f = label.font();
  // Scaled with its box, a label's font stays no taller than the largest gauge.
  f.setPixelSize(std::clamp(PointsToPixels(points), 1, kMaxGaugePixels));
  label.setFont(f);
}

const TPropTable<QLabel>& LabelProperties() {
  using C = QLabel;
  // Built once, on the first call; later calls return the same table. Initial is what a new label
  // starts with, Default what a stream means by leaving the property out. They can differ: a new
  // label is centred (2), but a stream without "Alignment" means left (0).
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    auto add = [&](const char* name, TPropType type, TPropValue initial, std::optional<TPropValue> def,
                   std::function<TPropValue(const C&)> get, std::function<void(C&, const TPropValue&)> set,
                   std::vector<std::string_view> names = {}) {
      TPropInfo<C> r;
      r.Name = name;
      r.Type = type;
      r.Initial = std::move(initial);
      r.Default = std::move(def);
      r.Get = std::move(get);
      r.Set = std::move(set);
      r.EnumNames = std::move(names);
      t.push_back(std::move(r));
    };
    add(
        "Alignment", TPropType::Enum, std::int32_t{2}, TPropValue(std::int32_t{0}),
        [](const C& l) {
          // The stored numbers are not Qt's flags: right is 1, centre 2, and what remains,
          // justified text included, is 0.
          const Qt::Alignment a = l.alignment() & Qt::AlignHorizontal_Mask;
          return TPropValue(std::int32_t{a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0});
        },
        [](C& l, const TPropValue& v) {
          const std::int32_t i = std::get<std::int32_t>(v);
          const Qt::Alignment h = i == 1 ? Qt::AlignRight : i == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
          // The stream holds only the horizontal part, so the label's vertical alignment is
          // carried over.
          l.setAlignment(h | (l.alignment() & Qt::AlignVertical_Mask));
        },
        {"taLeftJustify", "taRightJustify", "taCenter"});
    add(
        "Caption", TPropType::String, std::string("Label"), std::nullopt,
        [](const C& l) { return TPropValue(l.text().toStdString()); },
        [](C& l, const TPropValue& v) { l.setText(QString::fromStdString(std::get<std::string>(v))); });
    // The charset is kept as a dynamic property of the label, so that a value read from a stream
    // is written out again; without one it is 1.
    add(
        "Font.Charset", TPropType::Integer, std::int32_t{1}, TPropValue(std::int32_t{1}),
        [](const C& l) {
          return TPropValue(std::int32_t{l.property("FontCharset").isValid() ? l.property("FontCharset").toInt() : 1});
        },
        [](C& l, const TPropValue& v) { l.setProperty("FontCharset", std::get<std::int32_t>(v)); });
    add(
        "Font.Color", TPropType::Color, std::int32_t{clBlack}, TPropValue(std::int32_t{clWindowText}),
        [](const C& l) { return TPropValue(std::int32_t{FromQColor(l.palette().color(QPalette::WindowText))}); },
        [](C& l, const TPropValue& v) {
          QPalette p = l.palette();
          p.setColor(QPalette::WindowText, ToQColor(std::get<std::int32_t>(v)));
          l.setPalette(p);
        });
    add(
        "Font.Height", TPropType::Integer, std::int32_t{kLabelHeightPx}, std::nullopt,
        [](const C& l) {
          const QFont& f = l.font();
          // A font sized in points has a pixel size of -1 and is converted first. The height goes
          // out negated, 11 pixels as -11.
          const int px = f.pixelSize() > 0 ? f.pixelSize() : PointsToPixels(f.pointSize());
          return TPropValue(std::int32_t{-px});
        },
        [](C& l, const TPropValue& v) {
          const std::int32_t h = std::get<std::int32_t>(v);
          // Zero keeps the present size. The sign is dropped, so -11 and 11 both give 11 pixels.
          if (h == 0) return;
          QFont f = l.font();
          f.setPixelSize(std::abs(h));
          l.setFont(f);
        });
    add(
        "Font.Name", TPropType::String, std::string(kLabelFace), TPropValue(std::string("MS Sans Serif")),
        [](const C& l) {
          const QVariant n = l.property("FontName");
          return TPropValue(n.isValid() ? n.toString().toStdString() : std::string(kLabelFace));
        },
        [](C& l, const TPropValue& v) {
          const std::string& n = std::get<std::string>(v);
          // The name is kept beside the font because the font gets the family that MapFontFamily
          // returns. The getter reads this property, so the label streams the name it was given.
          l.setProperty("FontName", QString::fromStdString(n));
          QFont f = l.font();
          f.setFamily(MapFontFamily(QString::fromStdString(n)));
          l.setFont(f);
        });
    add(
        "Font.Style", TPropType::Set, std::int32_t{0}, TPropValue(std::int32_t{0}),
        [](const C& l) { return TPropValue(std::int32_t{Style(l.font())}); },
        [](C& l, const TPropValue& v) {
          const std::int32_t s = std::get<std::int32_t>(v);
          QFont f = l.font();
          f.setBold(s & 1);
          f.setItalic(s & 2);
          f.setUnderline(s & 4);
          f.setStrikeOut(s & 8);
          l.setFont(f);
        },
        {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    add(
        "WordWrap", TPropType::Bool, true, TPropValue(false), [](const C& l) { return TPropValue(l.wordWrap()); },
        [](C& l, const TPropValue& v) { l.setWordWrap(std::get<bool>(v)); });
    return t;
  }();
  return table;
}

}  // namespace talmik7::gaugeedit
