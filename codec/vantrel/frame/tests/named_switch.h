#pragma once
// A process-wide parallel-coding switch held for a test's scope, created as
// another process would create it; contexts set up meanwhile code on their
// workers whatever the picture's size.
#include <fcntl.h>
#include <semaphore.h>

#include <string>

namespace vantrel::testing {

class named_switch {
public:
    explicit named_switch(const char* name) : path_(std::string("/") + name)
    {
        sem_unlink(path_.c_str());
        sem_ = sem_open(path_.c_str(), O_CREAT | O_EXCL, 0600, 0);
    }
    ~named_switch()
    {
        if (sem_ != SEM_FAILED) sem_close(sem_);
        sem_unlink(path_.c_str());
    }
    named_switch(const named_switch&) = delete;
    named_switch& operator=(const named_switch&) = delete;
    bool ok() const { return sem_ != SEM_FAILED; }

private:
    std::string path_;
    sem_t* sem_;
};

}  // namespace vantrel::testing
