/*
 * Formats figures as strings and lays out rows of them, either as aligned text on stdout or as a
 * Markdown table in a file. Cells arrive ready-made, so the two writers only measure, pad or
 * escape them. The text form needs two passes over the rows: one for the column widths, one to
 * print.
 */
#include "Table.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace bench {

std::string Fixed(double v, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << v;
    return out.str();
}

std::string Thousands(std::uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left form whole groups of three: 1234567 gets one
        // before i = 1 (six left) and i = 4 (three left), giving 1,234,567. Testing i > 0 keeps
        // 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

const char* Met(bool ok) { return ok ? "yes" : "NO"; }

void PrintText(const std::vector<Row>& rows) {
    std::size_t w[4] = {0, 0, 0, 0};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.id.size());
        w[1] = std::max(w[1], r.figure.size());
        w[2] = std::max(w[2], r.measured.size());
        w[3] = std::max(w[3], r.target.size());
    }
    auto pad = [](const std::string& s, std::size_t n) {
        // The sizes are unsigned, so the comparison keeps the subtraction from wrapping when a
        // heading is longer than its column's widest cell, as with no rows at all.
        return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
    };
    std::cout << pad("#", w[0]) << "  " << pad("figure", w[1]) << "  " << pad("measured", w[2])
              << "  " << pad("target", w[3]) << "  met\n";
    std::cout << std::string(w[0] + w[1] + w[2] + w[3] + 13, '-') << "\n";
    for (const Row& r : rows) {
        std::cout << pad(r.id, w[0]) << "  " << pad(r.figure, w[1]) << "  " << pad(r.measured, w[2])
                  << "  " << pad(r.target, w[3]) << "  " << r.met << "\n";
        // The method takes a line of its own, indented to start under the figure column, so its
        // length does not widen the table.
        std::cout << std::string(w[0] + 2, ' ') << "how: " << r.method << "\n";
    }
}

namespace {

// Angle brackets would be read as HTML in a Markdown table.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void WriteMarkdown(const std::vector<Row>& rows, const std::string& path,
                   const std::string& heading) {
    std::ofstream out(path);
    out << heading << "\n\n";
    out << "| # | figure | measured | target | met | method |\n|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        out << "| " << r.id << " | " << Escaped(r.figure) << " | " << Escaped(r.measured) << " | "
            << Escaped(r.target) << " | " << r.met << " | " << Escaped(r.method) << " |\n";
    }
}

std::string Failed(const std::string& error) {
    // Keeps the cell to one line, since a line break would split a Markdown row; without a
    // newline, find gives npos and the whole text is kept.
    const std::string first = error.substr(0, error.find('\n'));
    return "not measured: " + first;
}

}  // namespace bench
