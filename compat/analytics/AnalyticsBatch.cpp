// Implements the JSON encoding of a batch of usage records. Texts are escaped for JSON, and a
// number that JSON cannot hold (NaN or infinity) is written as null.

#include "AnalyticsBatch.h"

#include <cmath>
#include <cstdio>

namespace {

void AppendString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendText(std::string& out, const AnalyticsText& text)
{
    if (text)
        AppendString(out, *text);
    else
        out += "null";
}

void AppendNumber(std::string& out, const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value)) {  // JSON has no NaN or infinity
        out += "null";
        return;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.17g", *value);
    out += digits;
}

// Writes a member's name, preceded by a comma unless it is the first member of its object.
void AppendField(std::string& out, const char* name)
{
    if (out.back() != '{')
        out += ',';
    out += '"';
    out += name;
    out += "\":";
}

struct ProductText {
    const char* name;
    AnalyticsText AnalyticsProduct::*field;
};
constexpr ProductText kProductTexts[] = {
    {"id", &AnalyticsProduct::id},
    {"version", &AnalyticsProduct::version},
    {"build", &AnalyticsProduct::buildNumber},
    {"edition", &AnalyticsProduct::edition},
    {"language", &AnalyticsProduct::language},
};

void AppendProduct(std::string& out, const AnalyticsProduct& product)
{
    out += '{';
    for (const ProductText& text : kProductTexts) {
        AppendField(out, text.name);
        AppendText(out, product.*text.field);
    }
    AppendField(out, "multiSession");
    out += product.multiSession ? "true" : "false";
    out += '}';
}

void AppendRecord(std::string& out, const AnalyticsRecord& record)
{
    out += '{';
    AppendField(out, "kind");
    AppendString(out, record.kind);
    AppendField(out, "time");
    out += std::to_string(record.time);
    AppendField(out, "product");
    AppendProduct(out, record.product);
    if (record.kind == kAnalyticsEventKind) {
        AppendField(out, "category");
        AppendText(out, record.category);
        AppendField(out, "name");
        AppendText(out, record.name);
        AppendField(out, "value");
        AppendNumber(out, record.value);
    } else if (record.kind == kAnalyticsPropertyKind) {
        AppendField(out, "index");
        out += record.propertyIndex ? std::to_string(*record.propertyIndex) : "null";
        AppendField(out, "value");
        AppendText(out, record.text);
    }
    out += '}';
}

}  // namespace

std::string EncodeAnalyticsBatch(const std::vector<AnalyticsRecord>& records)
{
    std::string out = "{\"records\":[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != 0)
            out += ',';
        AppendRecord(out, records[i]);
    }
    out += "]}";
    return out;
}
