#pragma once
// What a service-list reader tells its owner: its list changed.
namespace Zurudezave::ZAV::Zivurav {

class i_zav_find_remote_update {
public:
    // Called on the reader's thread, without any lock of the reader held.
    virtual void remote_updated() = 0;

protected:
    ~i_zav_find_remote_update() = default;
};

}  // namespace Zurudezave::ZAV::Zivurav
