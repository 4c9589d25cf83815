#pragma once
// The editable document: each tree is one element with its type, text,
// parameters and owned children. Filled by the event parser, built and
// changed by calls, replayed into any node, printed as XML that reads back to
// the same values. Change tracking prints only what changed.
#include <cstdint>
#include <utility>
#include <vector>

#include "kelvo/xml/export.h"
#include "kelvo/xml/node.h"

namespace Kelvo::xml {

class KELVO_XML_API tree {
public:
    // length characters at p and a NUL after them, in room for capacity
    // characters (the NUL's included).
    struct simple_string {
        std::int32_t length = 0;
        wchar_t* p = nullptr;
        std::int32_t capacity = 0;
    };

    tree();
    tree(const char* text, int length = -1);
    tree(const wchar_t* text, int length = -1);
    // A deep copy: the copy owns its own strings and children, has no parent
    // and its node serves the copy.
    tree(const tree& other);
    tree& operator=(const tree& other);
    ~tree();

    bool read_from_file(const wchar_t* path);
    bool read_from_string(const char* text, int length = -1);
    bool read_from_string(const wchar_t* text, int length = -1);
    bool read_from_resource(void* module, unsigned long id, const wchar_t* type);

    const wchar_t* type() const { return m_type.p; }
    const wchar_t* text() const { return m_text.p; }
    int no_parameters() const { return static_cast<int>(m_parameters.size()); }
    int no_children() const { return static_cast<int>(m_children.size()); }
    std::pair<const wchar_t*, const wchar_t*> parameter(int index) const;
    const wchar_t* parameter(const wchar_t* name, const wchar_t* default_value) const;
    std::pair<float, float> parameter(const wchar_t* name, std::pair<float, float> default_value) const;
    tree& child(int index) { return *m_children[static_cast<std::size_t>(index)]; }
    const tree& child(int index) const { return *m_children[static_cast<std::size_t>(index)]; }
    tree* parent() { return m_parent; }
    const tree* parent() const { return m_parent; }
    tree* get_child(const wchar_t* type);
    const tree* get_child(const wchar_t* type) const;

    void set_type(const wchar_t* type);
    void set_text(const wchar_t* text);
    void add_parameter(const wchar_t* name, const wchar_t* value);
    void set_parameter(int index, const wchar_t* name, const wchar_t* value);
    void set_parameter(const wchar_t* name, const wchar_t* value);
    // Kept for callers that escaped by hand before output escaped: the value is
    // stored as given, since output escapes it.
    void safe_set_parameter(const wchar_t* name, const wchar_t* value);
    void add_child(tree* child);
    void set_child(int index, tree* child);
    void remove_all_parameters();
    void remove_all_children();
    void clear();
    void track_changes(bool on);

    // Characters output writes, without its NUL; 0 for an unchanged tree.
    int output_length() const;
    // Writes the XML and a NUL (only the NUL for an unchanged tree).
    void output(wchar_t* out) const;
    bool execute(node* target) const;

private:
    struct parameter_record {
        simple_string name;
        simple_string value;
    };
    class internal_node : public node {
    public:
        explicit internal_node(tree* served) : m_tree(served) {}
        node* p_create_child(const wchar_t* type, int no_parameters, const parameter* parameters) override;
        void start(const wchar_t* type, int no_parameters, const parameter* parameters) override;
        void add_text(const wchar_t* text, int length) override;
        tree* m_tree;
    };

    void process_changes() const;
    int recurse_output_length(int depth) const;
    int recurse_output(wchar_t* out, int depth) const;
    void copy_from(const tree& other);

    static bool ss_init(simple_string& s);
    static bool ss_free(simple_string& s);
    static bool ss_set(simple_string& s, const wchar_t* str);
    static bool ss_set(simple_string& s, const wchar_t* str, int length);
    static bool ss_add(simple_string& s, const wchar_t* str);
    static bool ss_add(simple_string& s, const wchar_t* str, int length, bool terminate);

    internal_node m_node;
    tree* m_parent = nullptr;
    mutable bool m_changed = true;
    simple_string m_type;
    simple_string m_text;
    std::vector<tree*> m_children;
    std::vector<parameter_record> m_parameters;
};

}  // namespace Kelvo::xml
