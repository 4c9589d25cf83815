/*
 * Holds an XML element as a tree that owns its strings and children, and reads, edits, copies,
 * replays and prints it. Reading clears the tree and hands its inner node to the parser, whose
 * calls fill this tree with the outermost element and new trees with the nested ones. Strings are
 * raw malloc blocks without a destructor, so code that drops a string or parameter record must
 * free it first. Edits that alter something set m_changed; printing lifts that flag from children
 * to parents, then leaves out subtrees without it.
 */
#include "kelvo/xml/tree.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "kelvo/xml/number_text.h"
#include "kelvo/xml/output_escape.h"
#include "kelvo/xml/parser.h"
#include "platform/resources/module_resources.h"

namespace Kelvo::xml {

using detail::context;
using detail::escaped_length;
using detail::write_escaped;
using detail::write_literal;

namespace {

// A null string matches nothing, not even an empty one, so the first set to an empty text still
// counts as a change.
bool same(const tree::simple_string& s, const wchar_t* str, std::size_t length)
{
    return s.p != nullptr && static_cast<std::size_t>(s.length) == length &&
           std::wmemcmp(s.p, str, length) == 0;
}

wchar_t* allocate_chars(std::size_t count)
{
    auto* p = static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

// String operations ------------------------------------------------------------

bool tree::ss_init(simple_string& s)
{
    s.length = 0;
    s.p = nullptr;
    s.capacity = 0;
    return true;
}

bool tree::ss_free(simple_string& s)
{
    std::free(s.p);
    return ss_init(s);
}

bool tree::ss_set(simple_string& s, const wchar_t* str)
{
    if (str == nullptr) str = L"";
    return ss_set(s, str, static_cast<int>(std::wcslen(str)));
}

// Returns whether the value changed, which callers use to set m_changed. A null str counts as
// empty, a negative length as 0, and str need not end in a NUL.
bool tree::ss_set(simple_string& s, const wchar_t* str, int length)
{
    if (str == nullptr) str = L"";
    const auto n = static_cast<std::size_t>(length < 0 ? 0 : length);
    if (same(s, str, n)) return false;
    // The new block is filled before the old one goes: str may point into s itself, and a failed
    // allocation throws with s as it was.
    wchar_t* p = allocate_chars(n + 1);
    std::wmemcpy(p, str, n);
    p[n] = 0;
    std::free(s.p);
    s.p = p;
    s.length = static_cast<std::int32_t>(n);
    s.capacity = static_cast<std::int32_t>(n + 1);
    return true;
}

bool tree::ss_add(simple_string& s, const wchar_t* str)
{
    if (str == nullptr) return false;
    return ss_add(s, str, static_cast<int>(std::wcslen(str)), true);
}

bool tree::ss_add(simple_string& s, const wchar_t* str, int length, bool terminate)
{
    if (length <= 0 || str == nullptr) {
        // Nothing to add, yet a string never set becomes an empty one when a NUL is wanted, so
        // readers get a text instead of null. The result is still false, so no change is recorded.
        if (terminate && s.p == nullptr) {
            s.p = allocate_chars(1);
            s.p[0] = 0;
            s.capacity = 1;
        }
        return false;
    }
    const auto old = static_cast<std::size_t>(s.length);
    const auto n = static_cast<std::size_t>(length);
    const std::size_t needed = old + n + 1;
    // Text arrives in many small pieces: the room grows by half again each
    // time, so that adding up a long text copies it a bounded number of times
    // rather than once per piece.
    if (needed > static_cast<std::size_t>(s.capacity)) {
        if (needed > static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
        // With capacity 10 and 9 characters held, adding one needs 11 and gets room for 15, so the
        // next four single characters fit without a realloc. str must not point into s, since
        // realloc may move the block.
        const std::size_t grown = static_cast<std::size_t>(s.capacity) + static_cast<std::size_t>(s.capacity) / 2;
        const std::size_t room = std::min(std::max(needed, grown), static_cast<std::size_t>(INT32_MAX));
        auto* p = static_cast<wchar_t*>(std::realloc(s.p, room * sizeof(wchar_t)));
        if (p == nullptr) throw std::bad_alloc();
        s.p = p;
        s.capacity = static_cast<std::int32_t>(room);
    }
    std::wmemcpy(s.p + old, str, n);
    if (terminate) s.p[old + n] = 0;
    s.length = static_cast<std::int32_t>(old + n);
    return true;
}

// Parser side -------------------------------------------------------------------

node* tree::internal_node::p_create_child(const wchar_t*, int, const parameter*)
{
    // A tree with neither parent nor type is a root still waiting for the outermost element, and
    // takes it itself. The reads depend on this: without their clear, a new document would become
    // a child of the old one.
    if (m_tree->m_parent == nullptr && m_tree->m_type.p == nullptr) return this;
    tree* child = new tree();
    // From the push on the child belongs to this tree and is deleted by remove_all_children.
    child->m_parent = m_tree;
    m_tree->m_children.push_back(child);
    return &child->m_node;
}

void tree::internal_node::start(const wchar_t* type, int no_parameters, const parameter* parameters)
{
    tree& t = *m_tree;
    t.set_type(type);
    const auto n = static_cast<std::size_t>(no_parameters < 0 ? 0 : no_parameters);
    // Brings the record count to n first, so that the calls below overwrite in place. pop_back
    // alone would lose the two strings, as records do not free them.
    if (t.m_parameters.size() != n) {
        while (t.m_parameters.size() > n) {
            ss_free(t.m_parameters.back().name);
            ss_free(t.m_parameters.back().value);
            t.m_parameters.pop_back();
        }
        t.m_parameters.resize(n);
        t.m_changed = true;
    }
    for (std::size_t i = 0; i < n; ++i) t.set_parameter(static_cast<int>(i), parameters[i].name, parameters[i].value);
}

void tree::internal_node::add_text(const wchar_t* text, int length)
{
    if (ss_add(m_tree->m_text, text, length, true)) m_tree->m_changed = true;
}

// Life --------------------------------------------------------------------------

tree::tree() : m_node(this) {}

tree::tree(const char* text, int length) : m_node(this) { (void)load_from_string(text, &m_node, length); }

tree::tree(const wchar_t* text, int length) : m_node(this) { (void)load_from_string(text, &m_node, length); }

tree::tree(const tree& other) : m_node(this) { copy_from(other); }

tree& tree::operator=(const tree& other)
{
    if (this == &other) return *this;
    tree copy(other);  // built first, so that a tree assigned its own descendant stays sound
    clear();
    // Set after clear, which marks the tree as changed. m_node and m_parent are not taken over:
    // the node must go on serving this object, and the tree keeps its place under its parent.
    m_changed = copy.m_changed;
    std::swap(m_type, copy.m_type);
    std::swap(m_text, copy.m_text);
    std::swap(m_parameters, copy.m_parameters);
    std::swap(m_children, copy.m_children);
    for (tree* c : m_children)
        if (c != nullptr && c->m_parent == &copy) c->m_parent = this;
    return *this;
}

void tree::copy_from(const tree& other)
{
    m_changed = other.m_changed;
    if (other.m_type.p) ss_set(m_type, other.m_type.p, other.m_type.length);
    if (other.m_text.p) ss_set(m_text, other.m_text.p, other.m_text.length);
    m_parameters.resize(other.m_parameters.size());
    for (std::size_t i = 0; i < other.m_parameters.size(); ++i) {
        const parameter_record& r = other.m_parameters[i];
        if (r.name.p) ss_set(m_parameters[i].name, r.name.p, r.name.length);
        if (r.value.p) ss_set(m_parameters[i].value, r.value.p, r.value.length);
    }
    m_children.reserve(other.m_children.size());
    for (const tree* c : other.m_children) {
        if (c == nullptr) {
            m_children.push_back(nullptr);
            continue;
        }
        tree* copy = new tree(*c);
        copy->m_parent = c->m_parent == &other ? this : nullptr;
        m_children.push_back(copy);
    }
}

tree::~tree()
{
    remove_all_parameters();
    remove_all_children();
    ss_free(m_type);
    ss_free(m_text);
}

// Reading -------------------------------------------------------------------------

bool tree::read_from_file(const wchar_t* path)
{
    clear();
    return load_from_file(path, &m_node);
}

bool tree::read_from_string(const char* text, int length)
{
    clear();
    return load_from_string(text, &m_node, length);
}

bool tree::read_from_string(const wchar_t* text, int length)
{
    clear();
    return load_from_string(text, &m_node, length);
}

bool tree::read_from_resource(void* module, unsigned long id, const wchar_t* type)
{
    const auto bytes = zav::platform::find_module_resource(module, id, type);
    // Looked up before clear, so a missing or empty resource leaves the tree as it was. Once it is
    // found, the result is true whatever the parser says of its text.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    clear();
    (void)load_from_string(reinterpret_cast<const char*>(bytes.data()), &m_node, static_cast<int>(bytes.size()));
    return true;
}

// Reading values --------------------------------------------------------------------

std::pair<const wchar_t*, const wchar_t*> tree::parameter(int index) const
{
    // index is not checked and must lie between 0 and no_parameters() - 1. The pointers stay the
    // tree's own and hold until that parameter is changed or removed.
    const parameter_record& r = m_parameters[static_cast<std::size_t>(index)];
    return {r.name.p, r.value.p};
}

const wchar_t* tree::parameter(const wchar_t* name, const wchar_t* default_value) const
{
    for (const parameter_record& r : m_parameters)
        if (r.name.p != nullptr && name != nullptr && std::wcscmp(r.name.p, name) == 0) return r.value.p;
    return default_value;
}

std::pair<float, float> tree::parameter(const wchar_t* name, std::pair<float, float> default_value) const
{
    const wchar_t* value = parameter(name, static_cast<const wchar_t*>(nullptr));
    if (value == nullptr) return default_value;
    return detail::read_ratio(value);
}

tree* tree::get_child(const wchar_t* type)
{
    return const_cast<tree*>(static_cast<const tree*>(this)->get_child(type));
}

const tree* tree::get_child(const wchar_t* type) const
{
    if (type == nullptr) return nullptr;
    for (const tree* c : m_children)
        if (c != nullptr && c->m_type.p != nullptr && std::wcscmp(c->m_type.p, type) == 0) return c;
    return nullptr;
}

// Changes --------------------------------------------------------------------------

void tree::set_type(const wchar_t* type)
{
    if (ss_set(m_type, type)) m_changed = true;
}

void tree::set_text(const wchar_t* text)
{
    if (ss_set(m_text, text)) m_changed = true;
}

void tree::add_parameter(const wchar_t* name, const wchar_t* value)
{
    parameter_record r;
    ss_set(r.name, name);
    // If the value or the push throws, no record holds the two blocks and they are freed here.
    // After a successful push the vector's record owns them, so r must not free them.
    try {
        ss_set(r.value, value);
        m_parameters.push_back(r);
    } catch (...) {
        ss_free(r.name);
        ss_free(r.value);
        throw;
    }
    m_changed = true;
}

void tree::set_parameter(int index, const wchar_t* name, const wchar_t* value)
{
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (i >= m_parameters.size()) {
        const std::size_t old = m_parameters.size();
        m_parameters.resize(i + 1);
        // Gap entries get empty strings rather than null. With one parameter present, index 3
        // creates entries 1 to 3, and the last is then overwritten below.
        for (std::size_t k = old; k <= i; ++k) {
            ss_set(m_parameters[k].name, L"");
            ss_set(m_parameters[k].value, L"");
        }
        m_changed = true;
    }
    if (ss_set(m_parameters[i].name, name)) m_changed = true;
    if (ss_set(m_parameters[i].value, value)) m_changed = true;
}

void tree::set_parameter(const wchar_t* name, const wchar_t* value)
{
    // Replaces the value of the first match and leaves later duplicates alone; a null name matches
    // none and is added as an empty one.
    for (parameter_record& r : m_parameters) {
        if (r.name.p != nullptr && name != nullptr && std::wcscmp(r.name.p, name) == 0) {
            if (ss_set(r.value, value)) m_changed = true;
            return;
        }
    }
    add_parameter(name, value);
}

void tree::safe_set_parameter(const wchar_t* name, const wchar_t* value) { set_parameter(name, value); }

void tree::add_child(tree* child)
{
    // The tree takes ownership: child must come from new and be in no other tree, because
    // remove_all_children deletes it. A null entry is skipped by the walks.
    m_children.push_back(child);
    m_changed = true;
}

void tree::set_child(int index, tree* child)
{
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (i >= m_children.size()) m_children.resize(i + 1, nullptr);
    delete m_children[i];
    m_children[i] = child;
    m_changed = true;
}

void tree::remove_all_parameters()
{
    if (m_parameters.empty()) return;
    for (parameter_record& r : m_parameters) {
        ss_free(r.name);
        ss_free(r.value);
    }
    m_parameters.clear();
    m_changed = true;
}

void tree::remove_all_children()
{
    if (m_children.empty()) return;
    for (tree* c : m_children) delete c;
    m_children.clear();
    m_changed = true;
}

void tree::clear()
{
    remove_all_parameters();
    remove_all_children();
    ss_free(m_type);
    ss_free(m_text);
    m_changed = true;
}

void tree::track_changes(bool on)
{
    // On makes the present state the one to compare with: nothing prints until an edit marks it.
    // Off marks the whole tree, so it prints in full.
    m_changed = !on;
    for (tree* c : m_children)
        if (c != nullptr) c->track_changes(on);
}

// Output ------------------------------------------------------------------------------

void tree::process_changes() const
{
    // Children first, so a change climbs from whatever depth: a changed grandchild marks its
    // parent, which then marks this tree. The marks outlast the call, so later prints still
    // include these trees.
    for (const tree* c : m_children) {
        if (c == nullptr) continue;
        c->process_changes();
        if (c->m_changed) m_changed = true;
    }
}

int tree::output_length() const
{
    // Needed before the walk, which stops at the first tree without the mark and would miss
    // changes below it.
    process_changes();
    return recurse_output_length(0);
}

void tree::output(wchar_t* out) const
{
    process_changes();
    out[recurse_output(out, 0)] = 0;
}

int tree::recurse_output_length(int depth) const
{
    if (!m_changed) return 0;
    const int t = escaped_length(m_type.p, context::name);
    int p = 0;
    for (const parameter_record& r : m_parameters)
        p += escaped_length(r.name.p, context::name) + escaped_length(r.value.p, context::value) + 4;
    // The 3 is the opening bracket and the closing slash and bracket. An unchanged child rules out
    // the short form although it adds 0 below.
    if (m_children.empty() && m_text.length == 0) return t + p + 3;
    // The 5 covers the brackets and the slash of both tags, the 4 above a space, an equals sign
    // and two quotes. Type a with x set to 1 and text hi gives 2 + 6 + 2 + 5 = 15.
    int n = 2 * t + p + escaped_length(m_text.p, context::text) + 5;
    for (const tree* c : m_children)
        if (c != nullptr) n += c->recurse_output_length(depth + 1);
    return n;
}

// Must write exactly what recurse_output_length counts. It writes no NUL and returns the number of
// characters, so the parent can go on right behind them; output adds the one NUL at the end.
int tree::recurse_output(wchar_t* out, int depth) const
{
    if (!m_changed) return 0;
    wchar_t* o = out;
    *o++ = L'<';
    o += write_escaped(o, m_type.p, context::name);
    for (const parameter_record& r : m_parameters) {
        *o++ = L' ';
        o += write_escaped(o, r.name.p, context::name);
        o += write_literal(o, L"=\"");
        o += write_escaped(o, r.value.p, context::value);
        *o++ = L'"';
    }
    if (m_children.empty() && m_text.length == 0) {
        o += write_literal(o, L"/>");
        return static_cast<int>(o - out);
    }
    *o++ = L'>';
    o += write_escaped(o, m_text.p, context::text);
    for (const tree* c : m_children)
        if (c != nullptr) o += c->recurse_output(o, depth + 1);
    o += write_literal(o, L"</");
    o += write_escaped(o, m_type.p, context::name);
    *o++ = L'>';
    return static_cast<int>(o - out);
}

bool tree::execute(node* target) const
{
    std::vector<node::parameter> parameters(m_parameters.size());
    for (std::size_t i = 0; i < m_parameters.size(); ++i)
        parameters[i] = {m_parameters[i].name.p ? m_parameters[i].name.p : L"",
                         m_parameters[i].value.p ? m_parameters[i].value.p : L""};
    const wchar_t* type = m_type.p ? m_type.p : L"";
    const int count = static_cast<int>(parameters.size());
    // A null answer skips the element with its whole subtree, but create_child_end is still
    // called.
    node* child = target->p_create_child(type, count, parameters.data());
    if (child != nullptr) {
        child->start(type, count, parameters.data());
        // The order is start, whole text, children, end. Change marks play no part, so the full
        // tree is replayed.
        child->add_text(m_text.p ? m_text.p : L"", m_text.length);
        for (const tree* c : m_children)
            if (c != nullptr) c->execute(child);
        child->end(type);
    }
    target->create_child_end(type, child);
    return true;
}

}  // namespace Kelvo::xml
