#pragma once
// A set of named states saved into one blob and restored from it.
//
// Blob, little-endian: magic 0x4B433441 ("A4CK"), then records back to back
// to the end: the model name in UTF-16LE with a 0 after it, a 32-bit size S,
// S bytes of state. A blob is checked whole before anything is published: a
// name without its 0 inside the blob, an empty or overlong name, a size past
// the end or more records than a set may hold make it malformed, and a
// malformed blob changes nothing.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/typed_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured4 {

class KELVO_KC3_API serialization {
public:
    static constexpr uint32_t magic = make_fourcc(0x41, 0x34, 0x43, 0x4B);
    // Bounds of a blob, so that one blob cannot make a process hold
    // unbounded models.
    static constexpr size_t max_states = 256;
    static constexpr size_t max_name_length = 200;

    class serializer {
    public:
        unsigned state_size() const { return unsigned(m_bytes.size()); }
        void state_set(const uint8_t* bytes, unsigned n) { m_bytes.assign(bytes, bytes + n); }
        bool state_copy(uint8_t* bytes, unsigned n) const;
        std::vector<uint8_t>& bytes() { return m_bytes; }
        const std::vector<uint8_t>& bytes() const { return m_bytes; }

    private:
        std::vector<uint8_t> m_bytes;
    };

    class serializer_state : public state_data<serializer>, public serializer {
    public:
        explicit serializer_state(const std::wstring& name);
        bool error() const { return model() == nullptr; }
        const std::wstring& name() const { return m_name; }

    private:
        std::wstring m_name;
    };

    struct record {
        std::wstring name;
        const uint8_t* bytes;
        uint32_t size;
    };
    // Checks a blob whole and lists its records; false when malformed.
    static bool parse(const uint8_t* blob, size_t length, std::vector<record>& out);

    serialization() = default;
    ~serialization();
    // Copies would have to own states of their own: none are offered.
    serialization(const serialization&) = delete;
    serialization& operator=(const serialization&) = delete;

    // Adds the state of a model; false when its model cannot be had or the
    // set is full.
    bool operator+=(const std::wstring& name);
    // Pulls every state and writes the blob.
    bool operator()(std::vector<uint8_t>& out) const;
    // Restores a blob: every record is published to its model; false (and
    // nothing published) for a malformed blob.
    bool operator=(const std::vector<uint8_t>& in);
    // Some model changed since it was last pulled or committed here.
    explicit operator bool() const;

    size_t size() const { return m_states.size(); }
    serializer_state* state(size_t i) const { return m_states[i]; }

private:
    serializer_state* find(const std::wstring& name) const;
    std::vector<serializer_state*> m_states;
};

}  // namespace Kelvo::Zuzuzerodured4
