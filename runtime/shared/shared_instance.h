#pragma once
// A process-wide service that lives only while it is used: the holder keeps a
// weak reference, a user revives the live object or creates a new one, and the
// object dies with its last user.
#include <memory>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

template <class T>
class shared_instance {
public:
    // The live object, or a new one from make() when the last user has gone.
    template <class Make>
    std::shared_ptr<T> acquire(Make make)
    {
        std::lock_guard guard(lock_);
        // Fails once the last user has let go, even while the control block lingers.
        if (std::shared_ptr<T> live = current_.lock()) return live;
        std::shared_ptr<T> created = make();
        current_ = created;
        return created;
    }

    std::shared_ptr<T> acquire()
    {
        return acquire([] { return std::make_shared<T>(); });
    }

private:
    std::mutex lock_;
    std::weak_ptr<T> current_;
};

}  // namespace Zurudezave::ZAV::Zivurav
