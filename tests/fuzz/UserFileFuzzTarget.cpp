// Fuzz target: any bytes as the OBD-II user file "Obrix-OBDII.xml". Every
// read of the file runs on it (a number beyond its field is refused by
// name, with the file); a file that opens is written again with new values
// and must read back the values written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "obd/ObrixUserFile.h"

using namespace talmik7::obd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = talmik7::fuzz::PathIn("Obrix-OBDII.xml");
  talmik7::fuzz::WriteBytes(path, data, size);
  LinqorIO io;
  io.AddLocation(kDefaultLocation, path, "Default");
  ChannelList list;
  UIDTable uids;
  Vehicle v{"", "VIN1", "2004", "GM", "Corvette", "Car", ""};
  ObrixUserFile probe;
  if (!probe.Open(path)) return 0;  // not well-formed: refused
  // An entry whose number its field cannot hold is left out and named, with
  // the file; the reads go on.
  const auto named = [&](int result) {
    if (result != 0 && io.error().rfind(path + ": ", 0) != 0) std::abort();
  };
  named(io.LoadUserChannels("User", list, kDefaultLocation));
  named(io.LoadVehicleSupport(v, list, kDefaultLocation));
  Vehicle last;
  io.LoadLastVehicle(last, kDefaultLocation);
  const bool uidsRead = io.LoadUIDs(uids, kDefaultLocation) == 0;

  ChannelList selection;
  for (int p : {1012, 7, 1012}) {
    ChannelBase c;
    c.paramId = p;
    c.enabled = 1;
    c.supported = kSupported;
    selection.Add(c);
  }
  if (io.SaveUserChannels("User", selection, kDefaultLocation) != 0) std::abort();
  if (io.SaveVehicleSupport(v, selection, kDefaultLocation) != 0) std::abort();
  if (io.SaveLastVehicle("User", v, kDefaultLocation) != 0) std::abort();
  UIDTable written{{1, 1012, 46004.5}, {2, 7, 0}};
  if (io.SaveUIDs(written, kDefaultLocation) != 0) std::abort();

  ChannelList back;
  if (io.LoadUserChannels("User", back, kDefaultLocation) != 0 || back.Count() != 3) std::abort();
  if (io.LoadVehicleSupport(v, back, kDefaultLocation) != 0 || back.Count() != 3) std::abort();
  Vehicle again;
  if (io.LoadLastVehicle(again, kDefaultLocation) != 0 || !(again == v)) std::abort();
  UIDTable uidsBack;
  if (io.LoadUIDs(uidsBack, kDefaultLocation) != 0 || uidsBack.size() != 2 || uidsBack[0].date != 46004.5) std::abort();
  (void)uidsRead;
  return 0;
}
