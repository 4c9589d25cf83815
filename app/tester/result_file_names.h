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

// One file a save is about to write.
struct result_file {
    int fd = -1;       // -1 when it could not be opened, or is not wanted
    std::string path;  // UTF-8, as opened (or tried last)
    int error = 0;     // errno of the failed open
};

// What a failed save of one file says: "Results[<tag>]: error opening file"
// (or "error writing file" when it opened) with the file's path and the
// system's reason. write_error is the writer's errno after a successful open.
std::wstring result_file_message(const char* tag, const result_file& file, int write_error);

class result_file_names {
public:
    // One entry per suffix; a null suffix (that file is not wanted this
    // time) gives fd -1 and no path. The caller closes the descriptors.
    std::vector<result_file> open(const std::wstring& folder, const std::wstring& id_text,
                                  std::span<const char* const> suffixes);

    // The stem of the last claimed names ("<id text>" or "<id text> (n)").
    const std::string& stem() const { return stem_; }

private:
    std::string folder_;  // UTF-8, where stem_ was claimed
    std::string stem_;
};

}  // namespace latency_app
