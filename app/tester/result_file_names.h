#pragma once
// The names one results object writes its files under.
//
// The names begin with the start time in whole seconds, so two runs started
// in the same second would share them. The first save into a folder therefore
// claims its names: every file it is about to write is created with O_EXCL
// under "<id text><suffix>", and when any of them already exists the ones just
// made are removed and "<id text> (2)<suffix>", " (3)" and so on are tried.
// Later saves of the same object into the same folder replace its own files.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace latency_app {

// Beyond this many runs in one second in one folder a save reports its
// files as not opened rather than search on.
inline constexpr int max_result_name_candidates = 1000;

class result_file_names {
public:
    // One descriptor per suffix, or -1 where that file could not be opened
    // (and where its suffix is null: that file is not wanted this time).
    // The caller closes the descriptors.
    std::vector<int> open(const std::wstring& folder, const std::wstring& id_text,
                          std::span<const char* const> suffixes);

    // The stem of the last claimed names ("<id text>" or "<id text> (n)").
    const std::string& stem() const { return stem_; }

private:
    std::string folder_;  // UTF-8, where stem_ was claimed
    std::string stem_;
};

}  // namespace latency_app
