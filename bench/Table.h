// The table sqx_bench prints: one row a figure, with its target and how it
// was measured, as text on stdout or as a Markdown table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string id, figure, measured, target, met, method;
};

std::string Fixed(double v, int decimals);
std::string Thousands(std::uint64_t v);
const char* Met(bool ok);
// A figure that a run which failed could not give.
std::string Failed(const std::string& error);

void PrintText(const std::vector<Row>& rows);
void WriteMarkdown(const std::vector<Row>& rows, const std::string& path,
                   const std::string& heading);

}  // namespace bench
