#include "vcl/Pictures.h"

// The pictures live in the program's static library; their resource must be
// registered by hand.
static void InitVclPictures() { Q_INIT_RESOURCE(vcl); }

QString BuiltInPicture(TBuiltInPicture picture) {
  static const bool registered = (InitVclPictures(), true);
  static_cast<void>(registered);
  return picture == TBuiltInPicture::Flag ? QStringLiteral(":/vcl/pictures/Flag.svg")
                                          : QStringLiteral(":/vcl/pictures/Logo.svg");
}
