// The contract between the program and libKavrin32.so, the dyno acquisition
// library: the exports the program binds by name, their result codes and
// status bits, and the version the program accepts.
//
// The library defines the exports against these declarations, so a library
// export that differs fails to compile there (two C functions of one name).
// The program never calls them directly; it takes their types from here for
// the pointers it binds (AcqLibrary.h), and checks each binding with a
// static_assert, so its view and the library's cannot drift apart.
//
// Every record-taking export works on the caller's TMakeRun. No exception
// leaves an export.
#pragma once

#include <cstdint>

#include "StrCallBack.h"

namespace talmik7 {
class TMakeRun;

// The version text the library reports through Wersion(). The program
// refuses a library that reports another (it was built against other
// records): the operator sees the "Check libKavrin32.so version" box.
inline constexpr const char* kAcqLibraryVersion = "Ver 7.1.14";

// Status bits of CardCheck; 0 connected with every part found.
namespace cardcheck {
inline constexpr std::uint16_t kNoAnswer = 0x02;
inline constexpr std::uint16_t kObsoleteFirmware = 0x08;
// No modules, or a module a run needs is missing.
inline constexpr std::uint16_t kModuleMissing = 0x10;
// "data7.cfg" missing or not valid.
inline constexpr std::uint16_t kConfigInvalid = 0x20;
inline constexpr std::uint16_t kPortNotOpened = 0x100;
// A module's revision cannot be used: it needs an update.
inline constexpr std::uint16_t kUnusableRevision = 0x400;
}  // namespace cardcheck

// Results of ResetRun.
namespace resetrun {
inline constexpr std::uint16_t kReady = 0;
inline constexpr std::uint16_t kNotConnected = 1;
inline constexpr std::uint16_t kConfigInvalid = 0x20;
}  // namespace resetrun

// Results of UpdateGauges (its low byte).
namespace live {
inline constexpr std::uint16_t kNothing = 0;
inline constexpr std::uint16_t kClicked = 1;
inline constexpr std::uint16_t kNoAnswer = 2;
// In the high byte, with a low byte of 0: the box answered late or out of
// step and answers again after a resync; no reading of this update was
// taken (the record keeps the earlier ones) and nothing was switched.
inline constexpr std::uint16_t kOutOfStep = 0x0100;
}  // namespace live

// EndRun's result: a number of samples that a caller acts on alike whether
// it reads the documented signed 32 bits or keeps the low 16 (a pull of
// fewer than kFewestKept is let go). What went wrong at the stop is told
// by the status bits TMakeRun::kStatusLostAtStop and kStatusCountsUnknown,
// as the begin tells it by kStatusNotBegun.
namespace endrun {
// The fewest samples a caller keeps a pull of.
inline constexpr std::uint32_t kFewestKept = 30;
// The largest result: more reads as a negative count (let go as too short)
// to a caller that keeps 16 signed bits. A pull of more is no less kept.
inline constexpr std::uint32_t kMostSamples = 0x7FFF;
}  // namespace endrun

// Results of SaveData.
namespace saverun {
inline constexpr std::uint8_t kFailed = 0;
inline constexpr std::uint8_t kComplete = 1;
inline constexpr std::uint8_t kPartial = 2;
// What a partial run lacks, as SaveData lists it in TMakeRun::saveLacks
// ("; " between the items) beside the names of add-on systems: a channel
// of the box none of whose values came, or only part of them (each mark
// followed by the channel id's number in decimal), the box's own blocks
// out of step with no channel to name, the modules' identities that could
// not be written.
inline constexpr const char* kLacksChannel = "#channel ";
inline constexpr const char* kLacksChannelPart = "#part ";
inline constexpr const char* kLacksBoxData = "#box";
inline constexpr const char* kLacksIdentities = "#identities";
// The box's buffer changed since it told the pull's counts, or it recorded
// again since an earlier save of the pull: what the pull lacks for it is
// named beside.
inline constexpr const char* kLacksRecordedSince = "#recorded";
// Values the box handed out came out of step on the line and could not be
// proven, and the box (which empties a block as it hands it out) no longer
// holds them: what the pull lacks for it is named beside.
inline constexpr const char* kLacksOutOfStep = "#outofstep";
}  // namespace saverun

// Result of SetStrCallBack for a null callback (the stored one is cleared).
inline constexpr std::uint16_t kNullStrCallBack = 333;

}  // namespace talmik7

#define TALMIK7_ACQ_EXPORT __attribute__((visibility("default")))

extern "C" {

// Connects to the dyno on the record's port and fills the record's channel
// table, acquisition systems and module information; cardcheck:: bits.
TALMIK7_ACQ_EXPORT std::uint16_t CardCheck(talmik7::TMakeRun* run);

// Prepares the connected dyno for the next run; resetrun:: results.
TALMIK7_ACQ_EXPORT std::uint16_t ResetRun(talmik7::TMakeRun* run);

// The live update, every 250 ms while connected; live:: results. Fills the
// live values and status bits of the record and drives the brake.
TALMIK7_ACQ_EXPORT std::uint16_t UpdateGauges(talmik7::TMakeRun* run);

// Starts sampling (nothing when not connected). The record's status bit
// TMakeRun::kStatusNotBegun is set when the box did not answer right after
// the begin (it records nothing), and cleared when it did.
TALMIK7_ACQ_EXPORT void BeginRun(talmik7::TMakeRun* run);

// Stops sampling; the number of samples recorded (at most
// endrun::kMostSamples), 0 when not connected. When the box did not give
// every count (TMakeRun::kStatusCountsUnknown) or went silent at the stop
// (kStatusLostAtStop), the counts it gave and never fewer than
// endrun::kFewestKept: the box may hold a pull those counts would keep.
// Both bits are set or cleared by each EndRun and cleared by BeginRun.
TALMIK7_ACQ_EXPORT std::uint32_t EndRun(talmik7::TMakeRun* run);

// Writes the run file named by the record's run path (its extension set by
// the kind of run) and seals it: saverun::kComplete when it was written
// completely; kPartial when the box failed during the save and the part
// that came is kept, sealed, under the run path (a file that loads); kFailed
// when nothing was kept. An existing file of the name is left alone
// (kFailed). Only kComplete is a saved run. A pull fetched whose file could
// not be stored is held: the next SaveData before the next BeginRun, EndRun
// or ResetRun writes it (the box hands each block out once). The record's
// saveError says why nothing was kept, saveLacks what a partial run lacks.
TALMIK7_ACQ_EXPORT std::uint8_t SaveData(talmik7::TMakeRun* run);

// Torque-cell calibration on the torque module at the index: 0 start,
// 1 status, 3 stop, 4 span, 5 zero, 6 read the mass, 7 store the mass.
TALMIK7_ACQ_EXPORT double Calibrate(std::uint32_t operation, double value, std::int32_t moduleIndex);

// The source of the library's translated texts; kNullStrCallBack when it is
// null.
TALMIK7_ACQ_EXPORT std::uint16_t SetStrCallBack(TStrCallBack callback);

// Before the library is freed: shuts the acquisition systems down, takes the
// load off the brake and switches its outputs off, and closes the dyno.
TALMIK7_ACQ_EXPORT std::int32_t Detach();

// The library's version text, kAcqLibraryVersion for this build.
TALMIK7_ACQ_EXPORT const char* Wersion();
}

namespace talmik7 {

// The nine run exports the program binds, in the order it looks them up.
inline constexpr const char* kAcqRunExportNames[] = {"UpdateGauges", "CardCheck", "ResetRun", "SaveData",      "EndRun",
                                                     "BeginRun",     "Calibrate", "Detach",   "SetStrCallBack"};

}  // namespace talmik7
