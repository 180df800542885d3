#pragma once

// Base for classes whose objects must not be copied or assigned.
class GNonCopyable {
protected:
    GNonCopyable() = default;
    ~GNonCopyable() = default;

public:
    GNonCopyable(const GNonCopyable&) = delete;
    GNonCopyable& operator=(const GNonCopyable&) = delete;
};
