#include "app/terminal/runsummary.h"

#include <algorithm>
#include <cmath>

#include "core/errcodes.h"
#include "dns/query.h"

namespace {

// The ratio of one bucket's lower bound to the next one's.
constexpr double BucketRatio = 1.01;

std::size_t bucketOf(std::chrono::steady_clock::duration elapsed, std::size_t buckets)
{
    const double micros = std::chrono::duration<double, std::micro>(elapsed).count();
    if (micros < 1) {
        return 0; // counts as 1 µs
    }
    const auto index = std::size_t(std::log(micros) / std::log(BucketRatio));
    return std::min(index, buckets - 1);
}

// "N word", or "no word" where N is 0 ("one" is said as "1 retry").
std::string counted(uint64_t count, const char* one, const char* many)
{
    if (count == 0) {
        return std::string("no ") + many;
    }
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A time in milliseconds: two decimals below 100 ms, whole milliseconds from there up.
std::string milliseconds(std::chrono::nanoseconds time)
{
    const int64_t hundredths = (time.count() + 5'000) / 10'000;
    if (hundredths >= 100 * 100) {
        return std::to_string((time.count() + 500'000) / 1'000'000) + " ms";
    }
    const int64_t fraction = hundredths % 100;
    return std::to_string(hundredths / 100) + (fraction < 10 ? ".0" : ".") +
           std::to_string(fraction) + " ms";
}

} // namespace

void RunSummary::count(const QueryAnswer& answer, int16_t code)
{
    ++m_completed;
    if (answer.tries > 1) {
        m_retries += answer.tries - 1u;
    }
    if (code != 0) {
        ++m_failures[code];
    }
    if (answer.replied) {
        ++m_answered;
        ++m_buckets[bucketOf(answer.elapsed, m_buckets.size())];
        ++m_roundTrips;
    }
}

std::chrono::nanoseconds RunSummary::percentile(double percent) const
{
    if (m_roundTrips == 0) {
        return {};
    }
    // The rank of the reply at `percent`, counted from 1; the slack keeps a whole rank
    // (90% of 100) from rounding up to the next one.
    const double share = std::clamp(percent, 0.0, 100.0) / 100.0;
    const double wanted = std::max(std::ceil(share * double(m_roundTrips) - 1e-9), 1.0);
    const uint64_t rank = std::min(uint64_t(wanted), m_roundTrips);
    uint64_t below = 0;
    std::size_t index = 0;
    while (below + m_buckets[index] < rank) {
        below += m_buckets[index++];
    }
    const double micros = std::pow(BucketRatio, double(index) + 0.5);
    return std::chrono::nanoseconds(std::llround(micros * 1000.0));
}

std::string RunSummary::line(std::chrono::steady_clock::duration wall) const
{
    std::string text =
        std::to_string(m_asked) + " asked, " + std::to_string(m_answered) + " answered, ";
    if (m_failures.empty()) {
        text += "no failures";
    } else {
        uint64_t failed = 0;
        std::string codes;
        for (const auto& [code, count] : m_failures) {
            failed += count;
            codes += (codes.empty() ? "" : ", ") + std::string(errorName(code)) + " " +
                     std::to_string(count);
        }
        text += std::to_string(failed) + " failed (" + codes + ")";
    }
    text += ", " + counted(m_retries, "retry", "retries") + ", ";
    if (m_dropped != 0) {
        text += counted(m_dropped, "reply", "replies") + " dropped by a full receive buffer, ";
    }
    const double seconds = std::max(std::chrono::duration<double>(wall).count(), 1e-6);
    text += std::to_string(std::llround(double(m_completed) / seconds)) + " per second, ";
    if (m_roundTrips == 0) {
        return text + "no round trips";
    }
    return text + "round trip p50 " + milliseconds(percentile(50)) + ", p90 " +
           milliseconds(percentile(90)) + ", p99 " + milliseconds(percentile(99));
}
