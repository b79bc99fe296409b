// The gauge controls as template files store them: the stream class name of
// each gauge kind, each control written and read through its class's
// property table, the logo frame likewise, and the table of the text label.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ByteIO.h"
#include "vcl/ComponentStream.h"
#include "vcl/PropertyTable.h"

class QLabel;
class QWidget;

namespace talmik7 {
class TFrameDrawBase;
}

namespace talmik7::gaugeedit {

// The class name a kind's control streams under; null for kinds without a
// stream (the plain panel) and unknown kinds.
const char* GaugeClassName(std::int32_t kind);

// Writes the control of a kind as one component stream.
void WriteGaugeStream(ByteWriter& out, std::int32_t kind, QWidget* control);
// Gives a control of a kind the properties of a read component; false when
// the component is of another class (the control is left as it was).
bool ApplyGaugeStream(const TStreamComponent& comp, std::int32_t kind, QWidget* control);

// A number of a kind's control as a template gives it, as ApplyGaugeStream
// leaves it: the stream's value that the property takes, one the stream
// leaves out at its default, else (no stream of the kind's class, or no
// value the property takes) what a new control of the kind starts with;
// none when the class has no such number.
std::optional<double> StoredNumber(std::int32_t kind, const TStreamComponent* comp, std::string_view name);

void WriteFrameStream(ByteWriter& out, TFrameDrawBase& frame);
bool ApplyFrameStream(const TStreamComponent& comp, TFrameDrawBase& frame);

// The published properties of the text label of kind 16.
const TPropTable<QLabel>& LabelProperties();
// The label's font size in points (its height in pixels at 96 dpi).
int LabelFontSize(const QLabel& label);
void SetLabelFontSize(QLabel& label, int points);

}  // namespace talmik7::gaugeedit
