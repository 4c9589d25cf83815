#pragma once
// The receive buffer of a stream of NUL-ended documents. It grows in fixed
// steps for each read and hands out every complete document in place; a
// document longer than its limit is dropped whole, and the stream resumes at
// the NUL that ends it.
#include <cstddef>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class nul_delimited_buffer {
public:
    nul_delimited_buffer(size_t step, size_t limit);

    // Space for the next read: step bytes after the bytes held.
    char* prepare();
    size_t step() const { return step_; }

    // Takes n bytes read into the space from prepare(). Calls
    // on_document(char* text, size_t length) for each complete document, the
    // text NUL-terminated in place and valid only during the call. Returns the
    // number of documents dropped for their length.
    template <class F>
    size_t commit(size_t n, F&& on_document)
    {
        size_t dropped = 0;
        used_ += n;
        size_t start = 0;
        for (;;) {
            const size_t end = find_nul(start > scanned_ ? start : scanned_);
            if (end == npos) break;
            if (discarding_) {
                discarding_ = false;  // the rest of an overlong document
            } else if (end - start > limit_) {
                ++dropped;
            } else {
                on_document(data_.data() + start, end - start);
            }
            start = end + 1;
        }
        dropped += consume(start);
        return dropped;
    }

    // The bytes held after the last NUL (none when a document is being
    // dropped); the buffer is then empty.
    std::string take_rest();
    // Forgets everything held, also a document being dropped.
    void clear();
    size_t held() const { return used_; }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t find_nul(size_t from) const;
    // Removes the first count bytes; starts dropping when what is left is
    // already past the limit. Returns 1 when it started dropping.
    size_t consume(size_t count);

    size_t step_;
    size_t limit_;
    std::vector<char> data_;
    size_t used_ = 0;     // bytes held
    size_t scanned_ = 0;  // bytes known to hold no NUL
    bool discarding_ = false;
};

}  // namespace Zurudezave::ZAV::Zivurav
