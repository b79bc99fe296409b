// The pictures built into the program: the logo the make-run screen shows
// and a printout starts with, and the flag the make-run screen can show in
// its place.
#pragma once

#include <QString>

enum class TBuiltInPicture { Logo, Flag };

// The resource path of a built-in picture (an SVG), its resource registered.
QString BuiltInPicture(TBuiltInPicture picture);
