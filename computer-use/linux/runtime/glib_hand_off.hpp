#pragma once
// Marks data handed from one thread to another through GLib (a source attached to a main
// context, the user data of a D-Bus signal subscription). GLib's own locks are futexes that
// ThreadSanitizer cannot see, so without these marks it takes the receiving thread's first read
// for a race with the sending thread's writes. Outside ThreadSanitizer builds they do nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace orvane::GLibHandOff {

// On the sending thread, after the data is written and before GLib passes it on.
inline void send([[maybe_unused]] void* data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(data);
#endif
}

// On the receiving thread, before the data is read.
inline void receive([[maybe_unused]] void* data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(data);
#endif
}

} // namespace orvane::GLibHandOff
