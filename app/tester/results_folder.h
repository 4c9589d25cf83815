#pragma once
// The folder an automated run saves into: made when it is missing and proved
// writable before the test starts, so that nothing measured is lost to a
// folder that could never take the files; and the folders a run falls back
// to when saving fails all the same at the end.
#include <string>
#include <vector>

namespace latency_app {

// The folder as an absolute path ending in '/' (relative to the current
// directory; empty is the current directory itself).
std::string absolute_folder(const std::string& folder);

// Makes the folder and its missing parents and creates (and removes) a file
// in it. True with absolute set as absolute_folder gives it; false with why
// naming the folder and the system's reason.
bool prepare_results_folder(const std::string& folder, std::string& absolute, std::string& why);

// Where results go when their folder fails at the end: the current
// directory, then the system's temporary folder ($TMPDIR, else /tmp).
std::vector<std::string> default_fallback_folders();

}  // namespace latency_app
