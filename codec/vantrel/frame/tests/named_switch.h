#pragma once
// Parallel-coding switches of this program's own. The program's contexts look
// for these instead of the machine's two, so that switches made by another
// process neither change what a test sees nor are touched by it, and a test's
// switch never reaches another process. named_switch holds one on for a
// test's scope, made as another process would make it.
#include "codec/vantrel/frame/parallel_switch.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <random>
#include <string>

namespace vantrel::testing {

// Chosen, and set for the process, on first use: the machine's names with
// this process's number and a random part, so that a name left behind by a
// crashed earlier process of the same number is never taken for ours.
inline const parallel_switch_names& own_parallel_switches()
{
    static const parallel_switch_names names = [] {
        std::random_device random;
        const std::string tag = ".test." + std::to_string(getpid()) + "." + std::to_string(random());
        const parallel_switch_names own{parallel_decode_switch + tag, parallel_encode_switch + tag};
        set_parallel_switches(&own);
        return own;
    }();
    return names;
}

enum class switch_kind { decode, encode };

class named_switch {
public:
    explicit named_switch(switch_kind kind)
        : name_(kind == switch_kind::decode ? own_parallel_switches().decode : own_parallel_switches().encode),
          path_("/" + name_)
    {
        sem_ = sem_open(path_.c_str(), O_CREAT | O_EXCL, 0600, 0);
    }
    ~named_switch()
    {
        // Only a switch this object made is removed.
        if (sem_ == SEM_FAILED) return;
        sem_close(sem_);
        sem_unlink(path_.c_str());
    }
    named_switch(const named_switch&) = delete;
    named_switch& operator=(const named_switch&) = delete;
    bool ok() const { return sem_ != SEM_FAILED; }
    // The switch's name, as switch_is_on takes it.
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
    std::string path_;
    sem_t* sem_;
};

}  // namespace vantrel::testing
