#pragma once
// A window on a thread of its own: the thread creates it and runs its message
// loop; the owner changes it through typed parameter handles and a clip-region
// editor. A device made without a window makes a hidden one for its DC.
// Move-only: the thread, the window and its DC have one owner.
#include "kelvo/opengl/export.h"
#include "platform/gl/gl_platform.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <vector>

namespace Kelvo::OpenGL {

using platform::gl::HDC;
using platform::gl::HWND;
using platform::gl::LPARAM;
using platform::gl::LRESULT;
using platform::gl::UINT;
using platform::gl::WPARAM;

// The registered message that sets a pixel format on a window's DC from its
// own thread (wParam: the format; answer: wParam, or -1 when refused).
KELVO_OPENGL_API unsigned int get_setpixelformat_msg();

class KELVO_OPENGL_API window {
public:
    using user_wndproc = LRESULT (*)(void* user_data, HWND, UINT, WPARAM, LPARAM);

    // A typed handle on one parameter: reading gives the value, assigning
    // stores it and applies it to the window.
    template <class T, int index>
    class parameter_set {
    public:
        operator T() const {
            T value{};
            m_owner->read(m_slot, value);
            return value;
        }
        T get() const { return *this; }
        parameter_set& operator=(const T& value) {
            m_owner->write(m_slot, value);
            m_owner->changed(index);
            return *this;
        }
    private:
        friend class window;
        parameter_set(window* owner, int slot) : m_owner(owner), m_slot(slot) {}
        window* m_owner;
        int m_slot;
    };
    class parameter_str {
    public:
        // The text, empty when none was set.
        std::string get() const;
        operator std::string() const { return get(); }
        parameter_str& operator=(const char* text);
    private:
        friend class window;
        explicit parameter_str(window* owner) : m_owner(owner) {}
        window* m_owner;
    };

    class KELVO_OPENGL_API clip_impl {
    public:
        clip_impl& operator=(const glm::ivec4& r);
        clip_impl& operator=(const std::vector<glm::ivec4>& r);
        clip_impl& operator+=(const glm::ivec4& r);
        clip_impl& operator+=(const std::vector<glm::ivec4>& r);
        clip_impl& operator-=(const glm::ivec4& r);
        clip_impl& operator-=(const std::vector<glm::ivec4>& r);
        void clear();
        void start_changes();
        void finish_changes();
    private:
        friend class window;
        explicit clip_impl(window* owner) : m_window(owner) {}
        void apply();
        window* m_window;
        int m_changes = 0;
    };

    window();
    ~window();
    window(window&& other) noexcept;
    window& operator=(window&& other) noexcept;
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // False before the window exists, once it is gone or a call on it failed,
    // and when its thread could not create it.
    bool is_window() const;
    bool wait_for_paint(unsigned milliseconds) const;
    operator HDC() const;
    operator HWND() const;

    void*& user_data();
    void* user_data() const;
    glm::ivec2 client_rect() const;
    bool& draw_background();
    user_wndproc& wndproc();

    parameter_set<glm::ivec2, 0> position() { return {this, 0}; }
    parameter_set<glm::ivec2, 1> size() { return {this, 1}; }
    parameter_set<bool, 2> visible() { return {this, 2}; }
    parameter_str name() { return parameter_str(this); }
    parameter_set<HWND, 4> parent() { return {this, 4}; }
    parameter_set<bool, 5> popup() { return {this, 5}; }
    // The same index as popup: both set the style.
    parameter_set<bool, 5> title_bar() { return {this, 8}; }
    parameter_set<bool, 7> gets_focus() { return {this, 7}; }
    clip_impl& clip() { return m_clip; }

    void auto_size();

    struct impl;

protected:
    void open();
    void changed(int index);

private:
    void read(int slot, glm::ivec2& value) const;
    void read(int slot, bool& value) const;
    void read(int slot, HWND& value) const;
    void write(int slot, const glm::ivec2& value);
    void write(int slot, bool value);
    void write(int slot, HWND value);

    std::unique_ptr<impl> m_impl;
    clip_impl m_clip{this};
};

}  // namespace Kelvo::OpenGL
