// The set-point gauge: outside edit mode the operator picks one round or bar
// gauge whose channel load control can hold; its marker shows the set point,
// Page Up / Page Down step it, the arrow keys move to the next eligible
// gauge, and every change reaches the channel's set point in internal units
// with the channel named as the run's set-point channel. In edit mode the
// same selection commands move the edit-mode selection instead.
#pragma once

#include <cstdint>
#include <string>

#include "Graphinfo.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::gaugepanel {

class TMakeRunPanel;

// Virtual-key codes the selection and step commands take.
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// The set-point box and arrows beside the panel.
class TSetPointControls {
 public:
  virtual ~TSetPointControls() = default;
  // Enables the arrows and the box, which shows `text`.
  virtual void EnableSetPointControls(const std::string& text) = 0;
};

class TSetPointGauges {
 public:
  TSetPointGauges(TMakeRunPanel& panel, TMakeRun& run, const TUnitList& units, TSetPointControls& controls);

  bool CanSelectGauge(int i) const;
  // Makes gauge i the set-point gauge (in edit mode: the selected gauge). A
  // gauge that is not the set-point gauge yet brings the value its marker
  // shows; the set-point gauge keeps its own set point.
  void SelectGauge(int i);
  // A left click on gauge i. A round or bar gauge has taken the value under
  // the pointer as its set point; that value is the set point, whether or
  // not the gauge was the set-point gauge before.
  void ClickGauge(int i);
  // A right click on gauge i at the value `tic` of its scale: outside edit
  // mode an eligible gauge takes that value as its set point and becomes the
  // set-point gauge, as a left click there makes it; otherwise nothing.
  void RightClickGauge(int i, double tic);
  void MoveGaugeSelection(int key);
  void StepSetPoint(int key);
  void SetSetPointValue(double x);
  static void SetSetPointChannel(TMakeRun& run, ChannelId id);
  void TieSetPoints(int channel);

  // The first gauge outside edit mode that can carry a set point on channel
  // `id` (with `byType`: on a channel whose id's low 16 bits are `id`); -1 none.
  int FindLoadGauge(ChannelId id, bool byType) const;
  // The gauge's set point (the set-point gauge's own, any other's marker)
  // made its channel's set point; returns it in the channel's internal unit.
  double TakeGaugeSetPoint(int i);
  // Shows `target` (internal unit) as the gauge's set point (the set-point
  // gauge's own, any other's marker) and makes it the channel's set point.
  void PutGaugeTarget(int i, double target);

  // The grid cell of a coordinate: coordinate / 10, a negative one giving
  // its quotient minus 1.
  static int GridOf(int coordinate);

 private:
  // SelectGauge; with `clicked`, the gauge's own set point is the set point
  // even when it is not the set-point gauge yet.
  void Select(int i, bool clicked);
  // The record of the set-point gauge, or 0 when there is none.
  int SetPointRecord() const;
  // A round or bar gauge on an active channel that load control can hold.
  bool CarriesSetPoint(int i) const;

  TMakeRunPanel& panel_;
  TMakeRun& run_;
  const TUnitList& units_;
  TSetPointControls& controls_;
};

}  // namespace talmik7::gaugepanel
