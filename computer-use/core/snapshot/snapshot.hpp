#pragma once
// Snapshot: everything the provider tells the agent about one window at one moment — the
// tree text, the element records later actions address by index, an optional screenshot,
// optional recognised text, and the window's identity and geometry. A value: the cache
// holds copies, and records are shared immutable objects, so copies are cheap and safe on
// any thread.

#include "core/apps/app_descriptor.hpp"
#include "core/snapshot/element_record.hpp"
#include "platform/geometry.hpp"
#include "core/perception/vision_perception.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct ScreenshotPayload {
    std::string data; // standard Base64 of the PNG bytes, no line breaks
    int width = 0;
    int height = 0;
    double scale = 1; // PNG width per window point
    // The elements one can act on are marked with their indexes.
    bool marked = false;
};

struct ScreenshotStatus {
    enum class State { captured, skipped, failed };
    State state = State::skipped;
    std::string message; // for failed

    static ScreenshotStatus captured() { return {State::captured, {}}; }
    static ScreenshotStatus skipped() { return {State::skipped, {}}; }
    static ScreenshotStatus failed(std::string message) { return {State::failed, std::move(message)}; }
};

struct Snapshot {
    std::string id;
    AppDescriptor app;
    std::string windowTitle;
    // Global screen points; element frames are relative to its origin.
    Rect windowBounds;
    std::uint32_t windowId = 0;
    std::int64_t windowLayer = 0;
    bool isStaged = false;
    // The application exports no accessibility: the tree is its window alone, as the window
    // server reports it, and input reaches it only in the foreground (WindowOnlyDelivery).
    bool withoutAccessibility = false;
    // Index of the screen showing the largest part of the window, when known.
    std::optional<int> screenIndex;
    std::string treeText;
    std::optional<std::int64_t> focusedElementId;
    std::optional<ScreenshotPayload> screenshot;
    ScreenshotStatus screenshotStatus;
    Size screenshotScale{1, 1};
    std::optional<std::string> screenshotEngine;
    ElementRecords elements;
    std::optional<VisionPerceptionResult> perception;
    bool truncated = false;
    bool maxDepthReached = false;
    // Elements met but not read (AXSnapshotReader::unreadElementCount): the tree is not whole.
    std::size_t unreadElements = 0;
};

} // namespace orvane
