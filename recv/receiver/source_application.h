#pragma once
// Starting a configured source application ("zav.networks.apps" entries with
// "name", "path" and "args"). No shell is involved: the program is the
// "path" value itself and its arguments come from splitting "args":
//   - arguments are separated by runs of spaces and tabs;
//   - a double quote starts or ends a quoted run, in which spaces and tabs
//     belong to the argument; the quotes themselves are removed;
//   - there are no escapes and no other special characters (no $, *, ;, |,
//     redirection or variables), so a text is never interpreted.
#include <map>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

std::vector<std::string> split_application_args(const std::string& args);

// The first entry whose "name" begins with name_to_find (no case, over the
// length of name_to_find); null when none.
const std::map<std::string, std::string>* find_application(const std::vector<std::map<std::string, std::string>>& apps,
                                                           const std::string& name_to_find);

// Starts path with the split args, standard input from /dev/null, without
// waiting for it. False when it did not start. Children that have ended are
// reaped on each start and by reap_source_applications.
bool start_source_application(const std::string& path, const std::string& args);
void reap_source_applications();

}  // namespace Zurudezave::ZAV::Zivurav
