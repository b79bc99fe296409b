// The user's run folder and the sample runs that come with the program: on
// the first start the folder is made and the samples shipped beside the
// program are copied into its "Samples" folder, so the tree opens on runs
// the operator can look at before any dyno is attached.
#pragma once

#include <string>

namespace talmik7 {

// "$HOME/Talmik7 Runs"; "" without a home folder.
std::string UserRunFolder();
// The folder of sample runs beside the program.
std::string ShippedSampleFolder();

// Makes the run folder and copies every run file of `samples` into its
// sub-folder "Samples", each with its file times (a run's date is its file's
// last-write time); a file of the same name already there is kept as it is.
// Returns the run folder, or "" with `error` naming the folder or file that
// failed.
std::string PrepareRunFolder(const std::string& runFolder, const std::string& samples, std::string& error);

// The folder the tree opens on at the first start: the user's run folder
// with the shipped samples in it. "" when no samples came with the program
// or there is no home folder; "" with `error` set when the folder cannot be
// made or a sample cannot be copied.
std::string FirstStartRunFolder(std::string& error);

// The sample pull the graph shows at the first start, in the run folder's
// "Samples" ("" when it is not there).
std::string FirstSamplePull(const std::string& runFolder);

}  // namespace talmik7
