// Statistics and table printing (see report.h).
#include "support/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace testdata {

// Provides small statistics and builds text tables for test reports. The statistics return 0.0 for
// empty input, so callers need no special case. A table keeps its header as row 0, collects
// further rows, and computes column widths only when the text is made, so rows may come in any
// length.
double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

double mean(const std::vector<double>& v)
{
    if (v.empty()) return 0.0;
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf, which only measures, uses up `ap`; the second pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

table::table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }

void table::row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

std::string table::text() const
{
    std::vector<std::size_t> width;
    for (const auto& r : rows_) {
        if (width.size() < r.size()) width.resize(r.size(), 0);
        for (std::size_t k = 0; k < r.size(); ++k) width[k] = std::max(width[k], r[k].size());
    }
    std::string out;
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        const auto& r = rows_[n];
        std::string line;
        for (std::size_t k = 0; k < r.size(); ++k) {
            const std::string pad(width[k] - r[k].size(), ' ');
            // The first column is aligned left, the others right behind two blanks.
            line += k == 0 ? r[k] + pad : "  " + pad + r[k];
        }
        // An empty last cell, or a short first column alone, leaves no trailing blanks.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
        if (n == 0) {
            std::size_t total = 0;
            // Widths 5 and 3 give a rule of 10 dashes.
            for (std::size_t k = 0; k < width.size(); ++k) total += width[k] + (k ? 2 : 0);
            out += std::string(total, '-') + "\n";
        }
    }
    return out + "\n";
}

void table::print() const
{
    std::fputs(text().c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace testdata
