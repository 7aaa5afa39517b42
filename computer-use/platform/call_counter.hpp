#pragma once
// Where a backend counts the calls it sends to other processes (D-Bus method calls on Linux),
// so that a request's trace can say how many round trips each of its steps cost. A backend is
// given one at construction, or none; it calls countCall once per call sent, on the thread that
// sends it, before or after sending. Implementations are thread-safe and never block for long:
// they are called from inside the backend's reads.

#include <string_view>

namespace orvane {

class CallCounter {
public:
    virtual ~CallCounter() = default;

    // One call of `member` of `interfaceName` ("org.a11y.atspi.Accessible", "GetChildren").
    virtual void countCall(std::string_view interfaceName, std::string_view member) = 0;
};

} // namespace orvane
