#pragma once
// The public destination handle: a queue by name, through which messages are
// sent, queues flushed and liveness read.
//
// The four ordering operators take their operands reversed: a < b holds when
// b's name orders before a's (names as UTF-16 code units). It is still a
// consistent order, and other processes' code relies on it as it is.
#include "kelvo/ipc/export.h"

#include <string>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
class server;
class message;
}  // namespace implementation

enum e_send_type : unsigned { send_always = 1, send_if_alive = 2 };

class KELVO_KC3_API address {
public:
    address() = default;
    address(const wchar_t* name);
    address(const std::wstring& name);
    address(const address& other);
    ~address();

    address& operator=(const address& other);
    address& operator=(const wchar_t* name);
    address& operator=(const std::wstring& name);

    void clear();
    bool empty() const { return m_server == nullptr; }
    explicit operator bool() const { return !empty(); }
    const wchar_t* p_str() const;
    e_send_type send_type() const { return m_send_type; }
    e_send_type& send_type() { return m_send_type; }

    int queue_depth() const;
    bool is_alive() const;
    void flush_queue();

    bool operator==(const address& other) const { return m_server == other.m_server; }
    bool operator!=(const address& other) const { return m_server != other.m_server; }
    bool operator==(const wchar_t* name) const;
    bool operator!=(const wchar_t* name) const { return !(*this == name); }
    bool operator<(const address& other) const;
    bool operator<=(const address& other) const;
    bool operator>(const address& other) const;
    bool operator>=(const address& other) const;
    bool operator<(const wchar_t* name) const;
    bool operator<=(const wchar_t* name) const;
    bool operator>(const wchar_t* name) const;
    bool operator>=(const wchar_t* name) const;

private:
    friend class implementation::message;
    implementation::server* p_get_server() const { return m_server; }
    void assign_name(const wchar_t* name);
    int compare_reversed(const wchar_t* name) const;

    implementation::server* m_server = nullptr;
    e_send_type m_send_type = send_always;
};

}  // namespace Kelvo::Zuzuzerodured3
