// Declares the usage record as the store keeps it and a batch sends it, and the product it
// belongs to. Texts are optional, because a missing value is not the same as an empty one.

#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef std::optional<std::string> AnalyticsText;  // UTF-8; empty optional: no value

// The product a record belongs to, from the client's configuration.
struct AnalyticsProduct {
    AnalyticsText id;
    AnalyticsText version;
    AnalyticsText buildNumber;
    AnalyticsText edition;
    AnalyticsText language;
    bool multiSession = false;
};

// One recorded usage fact, as the store keeps it and a batch sends it.
struct AnalyticsRecord {
    int64_t id = 0;    // the store's row id; 0 before it is stored
    std::string kind;  // "start", "stop", "event" or "property"
    int64_t time = 0;  // milliseconds since 1970 UTC
    AnalyticsProduct product;
    AnalyticsText category;                // event
    AnalyticsText name;                    // event
    std::optional<double> value;           // event
    std::optional<int32_t> propertyIndex;  // property
    AnalyticsText text;                    // property
};

// The kinds of record.
inline constexpr char kAnalyticsStartKind[] = "start";
inline constexpr char kAnalyticsStopKind[] = "stop";
inline constexpr char kAnalyticsEventKind[] = "event";
inline constexpr char kAnalyticsPropertyKind[] = "property";
