/*
 * Forwards each library call through a table of function pointers and, where a pointer is null,
 * returns a fixed fallback that callers such as RunEndJob handle like a real answer.
 */
#include "AcqLibrary.h"

namespace talmik7::acqlib {

bool TAcqExports::Complete() const {
  return UpdateGauges && CardCheck && ResetRun && SaveData && EndRun && BeginRun && Calibrate && Detach &&
         SetStrCallBack;
}

std::uint16_t TAcqExportLibrary::CardCheck(TMakeRun* run) {
  return e_.CardCheck ? e_.CardCheck(run) : cardcheck::kNoAnswer;
}
std::uint16_t TAcqExportLibrary::ResetRun(TMakeRun* run) {
  return e_.ResetRun ? e_.ResetRun(run) : resetrun::kNotConnected;
}
void TAcqExportLibrary::BeginRun(TMakeRun* run) {
  if (e_.BeginRun) e_.BeginRun(run);
}
std::uint16_t TAcqExportLibrary::UpdateGauges(TMakeRun* run) {
  return e_.UpdateGauges ? e_.UpdateGauges(run) : live::kNoAnswer;
}
// With EndRun unbound the count is 0, so RunEndJob skips the save whenever minSamples is above 0.
std::uint32_t TAcqExportLibrary::EndRun(TMakeRun* run) { return e_.EndRun ? e_.EndRun(run) : 0; }
// The failed code keeps RunEndJob from re-arming the box after a save that never ran.
std::uint8_t TAcqExportLibrary::SaveData(TMakeRun* run) { return e_.SaveData ? e_.SaveData(run) : saverun::kFailed; }
double TAcqExportLibrary::Calibrate(std::uint32_t operation, double value, std::int32_t module) {
  return e_.Calibrate ? e_.Calibrate(operation, value, module) : 0.0;
}
std::uint16_t TAcqExportLibrary::SetStrCallBack(TStrCallBack callback) {
  return e_.SetStrCallBack ? e_.SetStrCallBack(callback) : kNullStrCallBack;
}
std::int32_t TAcqExportLibrary::Detach() { return e_.Detach ? e_.Detach() : 0; }

}  // namespace talmik7::acqlib
