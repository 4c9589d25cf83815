#pragma once
// A bare source for the connection tests: accepts one control connection on
// loopback, records the raw bytes the receiver sends, and writes whatever
// bytes a test gives it.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <chrono>

namespace Zurudezave::ZAV::Zivurav::receiver_testing {

class fake_source {
public:
    fake_source();
    ~fake_source();
    uint16_t port() const { return port_; }
    // Waits for the receiver's connection.
    bool accept_connection(std::chrono::milliseconds timeout);
    // Waits until at least n bytes arrived; a copy of everything received.
    bool wait_bytes(std::size_t n, std::chrono::milliseconds timeout);
    std::vector<uint8_t> received();
    void send(const std::vector<uint8_t>& bytes) { send(bytes.data(), bytes.size()); }
    void send(const uint8_t* bytes, std::size_t size);
    void close_connection();

private:
    void read_loop();
    int listener_ = -1, peer_ = -1;
    uint16_t port_ = 0;
    std::mutex lock_;
    std::vector<uint8_t> bytes_;
    std::thread reader_;
};

// A message as a source sends it: header, kind header, payload. scrambled
// sets bit 15 and scrambles the kind header (and a metadata payload) for the
// version as a source does.
std::vector<uint8_t> source_message(uint16_t version, uint16_t kind, std::vector<uint8_t> kind_header,
                                    const std::vector<uint8_t>& payload, bool scrambled);
std::vector<uint8_t> source_metadata(uint16_t version, const std::string& text);
// Undoes the scrambling of a receiver's text message that starts at bytes[at];
// gives the text and the header's version field; false when incomplete.
bool read_receiver_text(const std::vector<uint8_t>& bytes, std::size_t& at, uint16_t& version_field,
                        std::string& text);

}  // namespace Zurudezave::ZAV::Zivurav::receiver_testing
