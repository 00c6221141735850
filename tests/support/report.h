// Small statistics and plain text tables for the figures that tests,
// benchmarks and tools print.
#pragma once

#include <string>
#include <vector>

namespace testdata {

/// Median of a sample (the mean of the middle two for an even count; 0 when
/// empty). The sample is copied.
double median(std::vector<double> v);

/// Smallest value of a sample (0 when empty).
double minimum(const std::vector<double>& v);

/// Arithmetic mean of a sample, summed in order (0 when empty).
double mean(const std::vector<double>& v);

/// printf-style formatting to a std::string of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// A plain text table: a header, a rule under it, then the rows; the first
/// column left-aligned and the others right-aligned, two spaces apart, no
/// line ending in blanks.
class table {
public:
    explicit table(std::vector<std::string> header);
    /// Appends a row (it may have fewer or more cells than the header).
    void row(std::vector<std::string> cells);
    /// The table as text, one line per row, ending with an empty line.
    std::string text() const;
    /// Prints text() to stdout and flushes it.
    void print() const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace testdata
