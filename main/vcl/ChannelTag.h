// The channel a widget stands for (a radio button of a channel list), kept
// on the widget as its id and read back as one; the widget's object name is
// `namePrefix` and the id in decimal ("ChannelRadio3").
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "ChannelId.h"

namespace talmik7 {

inline constexpr const char* kChannelTagProperty = "tag";

inline void SetChannelTag(QObject* widget, const char* namePrefix, ChannelId id) {
  widget->setObjectName(QString::fromLatin1(namePrefix) + QString::number(id.Value()));
  widget->setProperty(kChannelTagProperty, QVariant::fromValue(id));
}
// None when the widget carries no channel.
inline ChannelId ChannelTag(const QObject* widget) { return widget->property(kChannelTagProperty).value<ChannelId>(); }

}  // namespace talmik7
