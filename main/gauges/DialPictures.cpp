// The round gauges' shared ring-layer pictures and the key that tells which
// gauges may share one.
#include <QDataStream>
#include <QIODevice>

#include "gauges/Gauge.h"
#include "vcl/Format.h"

namespace talmik7 {

const QImage* TDialPictures::Find(const std::string& key) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->first == key) {
      kept_.splice(kept_.begin(), kept_, it);
      return &kept_.front().second;
    }
  return nullptr;
}

void TDialPictures::Keep(const std::string& key, const QImage& picture) {
  if (picture.sizeInBytes() > kBudgetBytes || Find(key)) return;
  kept_.emplace_front(key, picture);
  bytes_ += picture.sizeInBytes();
  while (bytes_ > kBudgetBytes) {
    bytes_ -= kept_.back().second.sizeInBytes();
    kept_.pop_back();
  }
}

void TDialPictures::Clear() {
  kept_.clear();
  bytes_ = 0;
}

TDialPictures& DialPictures() {
  static TDialPictures pictures;
  return pictures;
}

// Every property and computed measure the background, the border ring, the
// alarm and select rings and the face (band arcs, ticks, labels, titles,
// hub) are drawn from; the marker, the readout and the needle are drawn on
// layers above and are not part of it.
std::string RGauge::StaticKey() const {
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << width() << height() << static_cast<int>(mode_) << D_ << cx_ << cy_ << h_ << rOut_ << rTick_ << rArc_
        << rBegin_ << rAlarm_ << penW_ << labelSize_ << labelRadius_ << borderSize_;
    out << diamAlm_ << diamSel_ << diamMax_ << diamTic_ << diamArc_ << diamMid_ << hhMult_;
    out << min_ << max_ << scaleStart_ << scaleEnd_ << stepIndex_ << startAngle_ << endAngle_ << cautionAngle_
        << dangerAngle_;
    for (std::size_t i = 0; i < 3; ++i)
      out << fonts_[i].toString() << fonts_[i].pixelSize() << static_cast<quint32>(fontColor_[i]);
    out << QString::fromStdString(titleUpper_) << QString::fromStdString(titleLower_);
    // The labels' decimal separator follows the language.
    out << QString::fromStdString(FormatFloat(LabelFormat(0), 0.5));
    for (TColor c : {clrBkgnd_, clrORing_, clrInside_, clrCaution_, clrDanger_, clrTicks_, clrAlmOn_, clrAlmOff_,
                     clrSelOn_, clrSelOff_, clrCaption_, clrGrip_, needle_.HubColor()})
      out << static_cast<quint32>(c);
    out << showCaution_ << showDanger_ << alarmOn_ << selectOn_ << borderDrawn_ << borderFrac_ << needle_.HubSize()
        << needle_.Size();
    if (borderDrawn_)
      for (const QRegion& r : gripRgn_) out << r;
  }
  return bytes.toStdString();
}

}  // namespace talmik7
