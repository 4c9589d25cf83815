#pragma once
// The times of the packets a decoder has taken, oldest first, so that each
// decoded picture or block of samples gets the times of the packet it came
// from (matched by decoding time stamp). A decoder that drops or holds
// pictures leaves records behind, and pictures without a decoding time stamp
// match none, so the queue keeps at most `limit` records and forgets the
// oldest beyond that.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace Zurudezave::ZAV::Codecs::details {

template <class Record>  // Record has a signed 64-bit `dts`
class time_stamp_queue {
public:
    // Far more than any decoder of these formats holds back.
    static constexpr std::size_t limit = 64;

    void push(Record record)
    {
        if (records_.size() >= limit) records_.pop_front();
        records_.push_back(std::move(record));
    }

    // Drops the records older than `dts` and returns the one taken at `dts`,
    // which stays queued (its address is stable until it is dropped), or
    // null when there is none.
    const Record* match(std::int64_t dts)
    {
        while (!records_.empty()) {
            const Record& front = records_.front();
            if (front.dts < dts) {
                records_.pop_front();
                continue;
            }
            return front.dts == dts ? &front : nullptr;
        }
        return nullptr;
    }

    std::size_t size() const { return records_.size(); }

private:
    std::deque<Record> records_;
};

}  // namespace Zurudezave::ZAV::Codecs::details
