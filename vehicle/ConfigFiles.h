// The files of the vehicle library in the user's config folder
// ($XDG_CONFIG_HOME/talmik7, else ~/.config/talmik7): secrets that are
// configuration, never part of the program, each readable only by the user.
#pragma once

#include <string>

namespace arvil {

std::string ConfigFolder();
// The user's data folder ($XDG_DATA_HOME/talmik7, else ~/.local/share/talmik7).
std::string DataFolder();
// The key of the vehicle database (made at first use).
std::string VehicleDbKeyFile();
// The interface device's web credential, "user:password" on one line.
std::string DeviceCredentialFile();

// Reads a secret file: its first line. False when it is missing, unreadable
// or readable by others than the user (`problem` then says which).
bool ReadSecretFile(const std::string& path, std::string& secret, std::string& problem);

}  // namespace arvil
