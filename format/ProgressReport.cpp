#include "format/ProgressReport.h"

#include "format/Escaping.h"

namespace format {
namespace {

// A count: 1 to 18 decimal digits, so that it stands in 64 bits.
std::optional<uint64_t> Count(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The name's bytes from its escaped form; nothing when that is not well formed.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= ' ' || byte > '~') return std::nullopt;
        if (byte != '\\') {
            name += text[i];
        } else {
            if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
            const int high = HexValue(text[i + 2]);
            const int low = HexValue(text[i + 3]);
            if (high < 0 || low < 0) return std::nullopt;
            name += static_cast<char>(high * 16 + low);
            i += 3;
        }
        if (name.size() > ReportedNameLimit) return std::nullopt;
    }
    return name;
}

}  // namespace

std::string ReportLine(const ProgressReport& report) {
    std::string line = std::to_string(report.FilesDone) + " " + std::to_string(report.Files) + " " +
                       std::to_string(report.BytesDone) + " " + std::to_string(report.Bytes) + " " +
                       std::to_string(report.Rate) + " ";
    const std::string_view name = std::string_view(report.Name).substr(0, ReportedNameLimit);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte <= '~' && byte != '\\') {
            line += c;
        } else {
            AppendHexEscape(line, byte);
        }
    }
    return line + "\n";
}

std::optional<ProgressReport> ParseReport(std::string_view line) {
    if (line.size() > ReportLineLimit) return std::nullopt;
    uint64_t counts[5] = {};
    for (uint64_t& count : counts) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::optional<uint64_t> value = Count(line.substr(0, space));
        if (!value) return std::nullopt;
        count = *value;
        line.remove_prefix(space + 1);
    }
    std::optional<std::string> name = Unescaped(line);
    if (!name) return std::nullopt;
    ProgressReport report{counts[0], counts[1], counts[2], counts[3], counts[4], std::move(*name)};
    if (report.FilesDone > report.Files || report.BytesDone > report.Bytes) return std::nullopt;
    return report;
}

}  // namespace format
