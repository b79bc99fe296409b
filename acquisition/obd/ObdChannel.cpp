/*
 * Keeps the records of vehicle parameters, brings library values into the system's units and ties
 * parameters to the slots of a table. A list owns its records: SelectByUID copies one parameter's
 * samples out of a run's list in time order, and CalcRate then sets the grid's rate and period
 * from their gaps. The slot table is separate from the lists; PinUIDs puts wanted parameters into
 * the first slots and uses the find functions to make room.
 */
#include "obd/ObdChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace talmik7::obd {

// The casts through uint32 keep a negative number to 32 bits: a unit of -1 prints as 4294967295
// whatever the size of long.
std::string ChannelBase::ToText() const {
  char numbers[200];
  std::snprintf(numbers, sizeof numbers, "%i, %hd, %hu, %i, %lu, %lu, %lu, %lu, %hd", int(enhanced),
                static_cast<short>(enabled), static_cast<unsigned short>(supported), int(uid),
                static_cast<unsigned long>(chanId), static_cast<unsigned long>(static_cast<std::uint32_t>(paramId)),
                static_cast<unsigned long>(static_cast<std::uint32_t>(unit)),
                static_cast<unsigned long>(static_cast<std::uint32_t>(libraryUnit)), static_cast<short>(visible));
  return name + ", " + abbreviation + ", " + numbers;
}

namespace {

// One row of the unit table: the library's unit, the factor and offset that
// bring a value into the system's unit, and that unit type.
struct UnitRow {
  std::int32_t libraryUnit;
  double factor;
  double offsetBefore;  // added before the factor
  double offsetAfter;   // added after it
  std::int32_t unit;
};

constexpr double kFeetPerMetre = 3.2808399;
constexpr UnitRow kUnits[] = {
    {1, kFeetPerMetre, 0, 0, 3},          // metres -> feet
    {3, 1, 0, 0, 1},                      // seconds
    {5, 1, 0, -273.15, 11},               // kelvin -> degrees Celsius
    {10, kFeetPerMetre, 0, 0, 2},         // metres a second -> feet a second
    {23, 0.224808943, 0, 0, 8},           // newtons -> pounds
    {24, 0.000296, 0, 0, 12},             // pascals -> inches of mercury
    {28, 60, 0, 0, 1},                    // minutes -> seconds
    {30, 0.737562149, 0, 0, 10},          // newton metres -> foot-pounds
    {31, 1, 0, 0, 11},                    // degrees Celsius
    {32, 0.001, 0, 0, 5},                 // RPM -> thousands of RPM
    {36, 0.911344415, 0, 0, 2},           // km/h -> feet a second
    {37, 1.46666666, 0, 0, 2},            // mph -> feet a second
    {39, 0.296, 0, 0, 12},                // kilopascals -> inches of mercury
    {40, 0.621371192, 0, 0, 4},           // kilometres -> miles
    {43, 0.000001, 0, 0, 1},              // microseconds -> seconds
    {44, 0.001, 0, 0, 1},                 // milliseconds -> seconds
    {47, 5.0 * (1.0 / 9.0), -32, 0, 11},  // degrees Fahrenheit -> degrees Celsius
};

}  // namespace

// A unit without a row passes unchanged with unit type 0. For unit 47, 212 gives (212 - 32) * 5 /
// 9 = 100.
Converted ConvertUnits(std::int32_t libraryUnit, double value) {
  for (const UnitRow& row : kUnits)
    if (row.libraryUnit == libraryUnit)
      return {static_cast<float>((value + row.offsetBefore) * row.factor + row.offsetAfter), row.unit};
  return {static_cast<float>(value), 0};
}

void ChannelList::Add(std::unique_ptr<ChannelBase> record) {
  if (record) items_.push_back(std::move(record));
}

ChannelBase& ChannelList::Add(const ChannelBase& copy) {
  items_.push_back(std::make_unique<ChannelBase>(copy));
  return *items_.back();
}

ChannelBase* ChannelList::FindByUID(std::int32_t uid) const {
  for (const auto& c : items_)
    if (c->uid == uid) return c.get();
  return nullptr;
}

ChannelBase* ChannelList::FindByParamID(std::int32_t paramId) const {
  for (const auto& c : items_)
    if (c->paramId == paramId) return c.get();
  return nullptr;
}

// dest is emptied first, so it must not be the source. Equal times keep their order of arrival,
// and with start 5000 a sample at 5250 ends at 250.
void ChannelList::SelectByUID(ChannelList& dest, const ChannelList& source, std::int32_t uid, double start) {
  dest.Clear();
  for (const auto& c : source.items_)
    if (c->uid == uid) dest.Add(*c);
  std::stable_sort(dest.items_.begin(), dest.items_.end(),
                   [](const auto& a, const auto& b) { return a->time < b->time; });
  for (const auto& c : dest.items_) c->time -= start;
}

// Needs records in time order. Gaps of 100 and 45 ms give halves of 50 and 22; 22 makes the rate
// ceil(45.45) = 46 and the period 1000 / 46, cut to 21. Gaps under 2 ms do not count, and with
// fewer than two records the rate is 1.
void ChannelList::CalcRate(std::uint32_t minimumMs) {
  constexpr double kCoarsest = 1000.0;  // at least one point a second
  double d = kCoarsest;
  for (std::size_t k = 1; k < items_.size(); ++k) {
    const double c = std::trunc((items_[k]->time - items_[k - 1]->time) * 0.5);
    if (c > 0 && c < d) d = c;
  }
  if (d < minimumMs) d = minimumMs;
  if (d < 1) d = 1;
  rate = std::ceil(1000.0 / d);
  period = static_cast<std::uint32_t>(1000.0 / rate);
}

UIDStruct* FindUID(UIDTable& table, std::int32_t paramId, int* index) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].param == paramId) {
      if (index) *index = static_cast<int>(i);
      return &table[i];
    }
  if (index) *index = -1;
  return nullptr;
}

// Passes over busy parameters and takes the first slot with date 0 at once, else the one with the
// smallest date; null when all are busy.
UIDStruct* FindOldestUID(UIDTable& table, const std::vector<std::int32_t>& busy) {
  UIDStruct* oldest = nullptr;
  for (UIDStruct& e : table) {
    if (e.param != 0 && std::find(busy.begin(), busy.end(), e.param) != busy.end()) continue;
    if (e.date == 0) return &e;
    if (!oldest || e.date < oldest->date) oldest = &e;
  }
  return oldest;
}

std::int32_t ParseLeadingNumber(const std::string& text) {
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Tested at each digit, so the 64-bit n cannot overflow on a long number. Text without a
    // leading digit gives 0 as well.
    if (n > std::numeric_limits<std::int32_t>::max()) return 0;  // a number that cannot be read
  }
  return static_cast<std::int32_t>(n);
}

// Line k belongs in slot k. With parameters 7, 9, 5 under ids 1, 2, 3 and a first line of 5, the
// first and third slots trade contents and give 5, 9, 7; the ids stay with their slots.
void PinUIDs(UIDTable& table, const std::vector<std::string>& lines, double now) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::int32_t p = ParseLeadingNumber(lines[k]);
    const bool atK = k < table.size();
    if (UIDStruct* e = FindUID(table, p)) {
      e->date = now;
      if (e->id != k + 1 && atK && e != &table[k]) {
        std::swap(e->param, table[k].param);
        std::swap(e->date, table[k].date);
      }
    } else if (atK) {
      if (UIDStruct* o = FindOldestUID(table)) {
        // The parameter now in slot k moves to the oldest slot, whose own parameter drops out of
        // the table.
        o->param = table[k].param;
        o->date = table[k].date;
      }
      table[k].param = p;
      table[k].date = now;
    }
  }
}

}  // namespace talmik7::obd
