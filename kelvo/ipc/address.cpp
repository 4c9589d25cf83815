#include "kelvo/ipc/address.h"

#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

#include <cwchar>

namespace Kelvo::Zuzuzerodured3 {

using implementation::compare_utf16;

namespace {

// No destination: null, empty, a leading backslash, or the single code unit
// 0x2F2F in front.
bool no_destination(const wchar_t* name)
{
    return !name || !*name || name[0] == L'\\' || name[0] == wchar_t(0x2F2F);
}

}  // namespace

address::address(const wchar_t* name)
{
    assign_name(name);
}

address::address(const std::wstring& name)
{
    assign_name(name.c_str());
}

address::address(const address& other) : m_server(other.m_server), m_send_type(other.m_send_type)
{
    if (m_server) m_server->addref();
}

address::~address()
{
    if (m_server) m_server->release();
}

address& address::operator=(const address& other)
{
    if (this == &other) return *this;
    if (other.m_server) other.m_server->addref();
    if (m_server) m_server->release();
    m_server = other.m_server;
    m_send_type = other.m_send_type;
    return *this;
}

address& address::operator=(const wchar_t* name)
{
    assign_name(name);
    return *this;
}

address& address::operator=(const std::wstring& name)
{
    assign_name(name.c_str());
    return *this;
}

void address::assign_name(const wchar_t* name)
{
    if (no_destination(name)) {
        clear();
        return;
    }
    if (m_server && m_server->name() == name) return;
    if (m_server) m_server->release();
    m_server = implementation::get_server(name);
}

void address::clear()
{
    if (m_server) m_server->release();
    m_server = nullptr;
    m_send_type = send_always;
}

const wchar_t* address::p_str() const
{
    return m_server ? m_server->name().c_str() : L"";
}

int address::queue_depth() const
{
    return m_server ? int(m_server->queue_depth()) : 0;
}

bool address::is_alive() const
{
    return m_server && m_server->is_server_alive();
}

void address::flush_queue()
{
    if (m_server) m_server->flush();
}

bool address::operator==(const wchar_t* name) const
{
    return compare_utf16(p_str(), name ? name : L"") == 0;
}

int address::compare_reversed(const wchar_t* name) const
{
    return compare_utf16(name ? name : L"", p_str());
}

bool address::operator<(const address& o) const { return compare_reversed(o.p_str()) < 0; }
bool address::operator<=(const address& o) const { return compare_reversed(o.p_str()) <= 0; }
bool address::operator>(const address& o) const { return compare_reversed(o.p_str()) > 0; }
bool address::operator>=(const address& o) const { return compare_reversed(o.p_str()) >= 0; }
bool address::operator<(const wchar_t* n) const { return compare_reversed(n) < 0; }
bool address::operator<=(const wchar_t* n) const { return compare_reversed(n) <= 0; }
bool address::operator>(const wchar_t* n) const { return compare_reversed(n) > 0; }
bool address::operator>=(const wchar_t* n) const { return compare_reversed(n) >= 0; }

namespace implementation {

bool message::send(const address& destination, unsigned timeout_ms) const
{
    server* s = destination.p_get_server();
    if (error() || !s) return false;
    const bool if_alive = destination.send_type() == send_if_alive;
    if (if_alive && !s->is_server_alive()) return false;
    auto* count = reinterpret_cast<int32_t*>(m_header) + 2;
    __atomic_add_fetch(count, 1, __ATOMIC_ACQ_REL);
    const uint64_t queued = queued_reference(block_id(), addr(), m_block->reference_tag());
    // The queue's count is this process's while it waits for a slot, so that
    // it goes back if the process dies waiting; its record goes just before
    // each try, so it never outlives a post that took it.
    bool recorded = m_block->hold(m_header);
    for (;;) {
        if (recorded) m_block->unhold(m_header);
        recorded = false;
        if (s->post(queued)) return true;
        if (timeout_ms == 0) break;
        recorded = m_block->hold(m_header);
        if (!s->wait_slot_freed(timeout_ms)) break;
    }
    if (recorded) m_block->unhold(m_header);
    __atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL);
    if (if_alive && !s->check_server_alive()) {
        // Nobody will drain it: empty it so stale messages do not pin shared
        // memory, and leave the marker that re-arms senders when a receiver
        // comes back.
        s->flush();
        s->post(alive_marker);
    }
    return false;
}

bool message::send(const wchar_t* queue_name, unsigned timeout_ms) const
{
    const address destination(queue_name);
    return send(destination, timeout_ms);
}

}  // namespace implementation

}  // namespace Kelvo::Zuzuzerodured3
