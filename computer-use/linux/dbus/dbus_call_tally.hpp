#pragma once
// Counts the D-Bus method calls the backend sends: a running total (benchmarks and tests read it)
// and, call by call, the CallCounter of the request being traced when the backend was given one.
// Shared by the service's blocking calls and its pipelines; thread-safe.

#include "platform/call_counter.hpp"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace orvane {

class DBusCallTally {
public:
    explicit DBusCallTally(CallCounter* requests = nullptr) : requests_(requests) {}
    DBusCallTally(const DBusCallTally&) = delete;
    DBusCallTally& operator=(const DBusCallTally&) = delete;

    void count(std::string_view interfaceName, std::string_view member)
    {
        ++total_;
        if (requests_)
            requests_->countCall(interfaceName, member);
    }
    std::uint64_t total() const { return total_.load(); }

private:
    CallCounter* const requests_;
    std::atomic<std::uint64_t> total_ = 0;
};

} // namespace orvane
