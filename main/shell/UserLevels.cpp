/*
 * Builds the two user levels, one with all flags off and one with all on, and hands them out by
 * index. The constructor runs Build and then selects index 1.
 */
#include "UserLevels.h"

#include <new>

#include "Resource.h"

namespace talmik7::shell {

void TUserLevel::SetAll(bool on) {
  const std::uint8_t v = on ? 1 : 0;
  for (std::uint8_t* f : {&GraphProperties, &Negative, &Cursor, &Spare1, &Magnifier, &Tree, &ZoomAndPan, &ResetColours,
                          &BlackAndWhite, &Spare2, &EditMode, &PID, &TorqueCalibration}) {
    *f = v;
  }
}

TUserLevelSet::TUserLevelSet() {
  Build();
  Current = 1;
}

TUserLevelSet::~TUserLevelSet() { Clear(); }

bool TUserLevelSet::Build() {
  // Every rebuild destroys the old levels first, so pointers obtained earlier from Level() dangle.
  Clear();
  try {
    std::vector<std::unique_ptr<TUserLevel>> levels;
    for (int i = 0; i < 2; ++i) {
      auto level = std::make_unique<TUserLevel>();
      // Name and hint ids alternate: 300 and 301 for i = 0, 302 and 303 for i = 1.
      level->Name = StrId(300 + 2 * i, i == 0 ? "Novice Mode" : "Advanced Mode");
      level->Hint =
          StrId(301 + 2 * i, i == 0 ? "Click Here to Enter Novice Mode" : "Click Here to Enter Advanced Mode.");
      level->SetAll(i == 1);
      levels.push_back(std::move(level));
    }
    // Moved in only when both are complete, so running out of memory leaves the set empty, not
    // half filled.
    levels_ = std::move(levels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TUserLevelSet::Clear() { levels_.clear(); }

TUserLevel* TUserLevelSet::Level(int index) const {
  return index >= 0 && index < Count() ? levels_[static_cast<std::size_t>(index)].get() : nullptr;
}

}  // namespace talmik7::shell
