// The framing of NUL-ended documents: pieces of any size give each document
// once, in order; an overlong one is dropped whole and the stream resumes.
#include "recv/discovery/tdns/nul_delimited_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Zurudezave::ZAV::Zivurav::nul_delimited_buffer;

namespace {

// The explicit length keeps the NUL: four characters and the terminator. Building from the bare
// literal would stop before it.
std::string doc_text() { return std::string("<q/>\0", 5); }

struct fed {
    std::vector<std::string> documents;
    size_t dropped = 0;
};

// Feeds stream in reads of at most chunk bytes.
fed feed(nul_delimited_buffer& buffer, const std::string& stream, size_t chunk)
{
    fed out;
    for (size_t at = 0; at < stream.size();) {
        // Each read is capped three ways: by the chunk under test, by the room the buffer offers
        // and by what is left of the stream.
        const size_t n = std::min({chunk, buffer.step(), stream.size() - at});
        std::memcpy(buffer.prepare(), stream.data() + at, n);
        at += n;
        out.dropped += buffer.commit(n, [&](char* text, size_t length) {
            // Equal lengths show that the text is handed over NUL-ended and has no NUL inside.
            EXPECT_EQ(std::strlen(text), length);
            out.documents.emplace_back(text, length);
        });
    }
    return out;
}

}  // namespace

TEST(nul_delimited_buffer, gives_every_document_once_whatever_the_read_sizes)
{
    // The 25 bytes are 5 + 9 + 1 + 5 for the four ended documents and 5 for the tail. The lone NUL
    // must give an empty document, and the tail must wait for take_rest().
    const std::string stream = std::string("<a/>\0<b>x</b>\0\0<c/>\0<tail", 25);
    for (size_t chunk : {1u, 3u, 5u, 7u, 64u}) {
        nul_delimited_buffer buffer(8, 1000);
        const fed out = feed(buffer, stream, chunk);
        EXPECT_EQ(out.documents, (std::vector<std::string>{"<a/>", "<b>x</b>", "", "<c/>"})) << chunk;
        EXPECT_EQ(out.dropped, 0u);
        EXPECT_EQ(buffer.take_rest(), "<tail");
        EXPECT_EQ(buffer.held(), 0u);
    }
}

TEST(nul_delimited_buffer, drops_an_overlong_document_and_resumes_after_its_nul)
{
    // The second constructor argument is the length limit: the 100 x's go past 10 and are dropped,
    // while the ten y's meet it exactly and are kept.
    const std::string stream = "<ok/>" + std::string(1, '\0') + std::string(100, 'x') + std::string(1, '\0') + "<next/>" +
                               std::string(1, '\0') + std::string(10, 'y') + std::string(1, '\0');
    for (size_t chunk : {1u, 16u, 256u}) {
        nul_delimited_buffer buffer(16, 10);
        const fed out = feed(buffer, stream, chunk);
        EXPECT_EQ(out.documents, (std::vector<std::string>{"<ok/>", "<next/>", std::string(10, 'y')})) << chunk;
        EXPECT_EQ(out.dropped, 1u) << chunk;
        EXPECT_LE(buffer.held(), 10u);
    }
}

TEST(nul_delimited_buffer, an_unterminated_overlong_tail_is_not_kept)
{
    nul_delimited_buffer buffer(16, 10);
    // The 50 bytes take at least four reads, yet the overlong text must be counted as dropped
    // once, not once per read.
    const fed out = feed(buffer, std::string(50, 'z'), 16);
    EXPECT_EQ(out.dropped, 1u);
    EXPECT_EQ(buffer.take_rest(), "");
    // Cleared, the buffer frames a new stream from its start.
    const fed again = feed(buffer, doc_text(), 16);
    EXPECT_EQ(again.documents, std::vector<std::string>{"<q/>"});
}
