#pragma once
// Points, sizes and rectangles of 64-bit floats. Global coordinates have their origin at the
// top left of the main display with y growing downwards; element frames in snapshots are
// relative to their window's top-left corner. Plain values, safe on any thread.

namespace orvane {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // True when the two rectangles share an area of positive size; an empty rectangle
    // intersects nothing.
    bool intersects(const Rect& other) const
    {
        if (isEmpty() || other.isEmpty())
            return false;
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    bool contains(Point point) const { return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY(); }
    // This rectangle moved so that `origin` becomes (0, 0); the size is unchanged.
    Rect relativeTo(Point base) const { return Rect{{origin.x - base.x, origin.y - base.y}, size}; }
};

} // namespace orvane
