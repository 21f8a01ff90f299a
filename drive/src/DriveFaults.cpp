// The fault statements of a virtual drive.
#include <bnacmd/DriveFaults.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Returns an upper-case copy, so keywords can be typed in either case. The lambda takes unsigned
// char because std::toupper is undefined for negative char values.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A whole number with an optional sign, within [lo, hi].
bool Integer(const std::string& text, long long lo, long long hi, long long& value)
{
    // Index of the first digit: 1 after a sign, otherwise 0.
    std::size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A lone sign has no digits and fails like empty text. The cap of 12 digits keeps strtoll far
    // from overflow, so its result needs no errno check.
    if (at >= text.size() || text.size() - at > 12) return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= lo && value <= hi;
}

// Blocks, or mm:ss:ff.
bool Blocks(const std::string& text, int& blocks)
{
    long long v = 0;
    if (text.find(':') == std::string::npos) {
        // Integer would accept a sign, so it is refused here first. The limit is 100 minutes of 75
        // blocks a second, 450000 blocks.
        if (text.empty() || text[0] == '+' || text[0] == '-' || !Integer(text, 0, 100 * 60 * 75, v)) return false;
        blocks = static_cast<int>(v);
        return true;
    }
    long long m = 0, s = 0, f = 0;
    const auto c1 = text.find(':'), c2 = text.find(':', c1 + 1);
    // There must be exactly two colons; "1:2" and "1:2:3:4" both fail.
    if (c2 == std::string::npos || text.find(':', c2 + 1) != std::string::npos) return false;
    const std::string a = text.substr(0, c1), b = text.substr(c1 + 1, c2 - c1 - 1), c = text.substr(c2 + 1);
    for (const std::string* p : {&a, &b, &c})
        if (p->empty() || (*p)[0] == '+' || (*p)[0] == '-') return false;
    if (!Integer(a, 0, 99, m) || !Integer(b, 0, 59, s) || !Integer(c, 0, 74, f)) return false;
    // 75 frames make a second: "02:00:00" gives 9000 and "99:59:74" gives 449999.
    blocks = static_cast<int>((m * 60 + s) * 75 + f);
    return true;
}

// A percentage 0..100 with decimals ("0.1", "50", "12.5%").
bool Percent(std::string text, double& value)
{
    // One trailing percent sign is dropped, so "12.5%" is parsed as 12.5, while a lone "%" becomes
    // empty and fails below.
    if (!text.empty() && text.back() == '%') text.pop_back();
    if (text.empty() || text.size() > 12) return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (dots > 1 || text == ".") return false;
    value = std::strtod(text.c_str(), nullptr);
    return value >= 0 && value <= 100;
}

// Leaves `kind` untouched when the word is unknown.
bool Kind(const std::string& word, DamageKind& kind)
{
    const std::string w = Upper(word);
    if (w == "FLAKY") kind = DamageKind::Flaky;
    else if (w == "WRONG") kind = DamageKind::Wrong;
    else if (w == "UNREADABLE") kind = DamageKind::Unreadable;
    else return false;
    return true;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

}  // namespace

// Applies one statement, already split into words with the keyword first, to `f`. Keywords not
// named in it keep their values. On false, `f` may already hold part of the statement: SCATTER
// stores its percentage before its kind is checked.
bool ParseDriveFaultStatement(const std::vector<std::string>& w, DriveFaults& f, std::string& error)
{
    if (w.empty()) return Fail(error, "a fault needs a keyword");
    const std::string key = Upper(w[0]);
    const std::size_t n = w.size();
    long long v = 0;
    if (key == "SEED") {
        if (n != 2 || w[1][0] == '-' || !Integer(w[1], 0, 999999999999LL, v)) return Fail(error, "SEED needs a number");
        f.seed = static_cast<std::uint64_t>(v);
    } else if (key == "OFFSET") {
        if (n < 2 || n > 3 || !Integer(w[1], -3000, 3000, v))
            return Fail(error, "OFFSET needs samples between -3000 and 3000");
        if (n == 3 && Upper(w[2]) != "OVERREAD") return Fail(error, "unknown word " + w[2]);
        f.offset = static_cast<int>(v);
        // Each OFFSET sets both fields, so a later one without OVERREAD switches overreading off
        // again.
        f.overread = n == 3;
    } else if (key == "JITTER") {
        if (n != 2 || w[1][0] == '-' || !Integer(w[1], 0, 3000, v))
            return Fail(error, "JITTER needs samples between 0 and 3000");
        f.jitter = static_cast<int>(v);
    } else if (key == "DAMAGE") {
        DamageRange r;
        // Blocks accepts 0, which is fine for the first block but not for the count. Ranges are
        // appended, so several DAMAGE statements add up where most other keywords replace the
        // earlier value.
        if (n != 4 || !Blocks(w[1], r.first) || !Blocks(w[2], r.count) || r.count < 1 || !Kind(w[3], r.kind))
            return Fail(error, "DAMAGE needs a first block, a number of blocks and FLAKY, WRONG or UNREADABLE");
        f.damage.push_back(r);
    } else if (key == "SCATTER") {
        if (n != 3 || !Percent(w[1], f.scatterPercent) || !Kind(w[2], f.scatterKind))
            return Fail(error, "SCATTER needs a percentage and FLAKY, WRONG or UNREADABLE");
    } else if (key == "FLAKYREADS") {
        double p = 0;
        if (n != 2 || !Percent(w[1], p) || p < 1) return Fail(error, "FLAKYREADS needs a percentage from 1 to 100");
        // Decimals are cut off, 12.5 becoming 12. As values below 1 were refused, the result is at
        // least 1.
        f.flakyReadsPercent = static_cast<int>(p);
    } else if (key == "C2") {
        double p = 0;
        // A three-word statement that is not a valid MISS falls to the next branch, whose word
        // count test rejects it too. Plain C2 leaves the miss percentage as it was.
        if (n == 3 && Upper(w[1]) == "MISS" && Percent(w[2], p)) {
            f.c2MissPercent = static_cast<int>(p);
        } else if (n != 1) {
            return Fail(error, "C2 takes nothing or MISS <percent>");
        }
        f.c2 = true;
    } else if (key == "CACHE") {
        if (n < 2 || n > 3 || w[1][0] == '-' || w[1][0] == '+' || !Integer(w[1], 0, 65536, v))
            return Fail(error, "CACHE needs KiB between 0 and 65536");
        if (n == 3 && Upper(w[2]) != "FUA") return Fail(error, "unknown word " + w[2]);
        f.cacheKiB = static_cast<int>(v);
        f.fua = n == 3;
    } else if (key == "SPEED") {
        if (n != 2 || w[1][0] == '-' || w[1][0] == '+' || !Integer(w[1], 1, 100, v))
            return Fail(error, "SPEED needs a factor between 1 and 100");
        // Single speed is 75 sectors a second, so factor 4 gives 1000000 / 300 = 3333 microseconds
        // a sector. DELAY writes the same field; whichever comes last wins.
        f.sectorDelayUs = static_cast<int>(1000000 / (75 * v));
    } else if (key == "DELAY" || key == "SPINUP" || key == "ERRORDELAY") {
        if (n != 2 || w[1][0] == '-' || w[1][0] == '+' || !Integer(w[1], 0, 60000000, v))
            return Fail(error, key + " needs a time");
        (key == "DELAY" ? f.sectorDelayUs : key == "SPINUP" ? f.spinUpMs : f.errorDelayMs) = static_cast<int>(v);
    } else {
        return Fail(error, "unknown fault " + w[0]);
    }
    return true;
}

// Applies the statements in order and stops at the first bad one; those before it stay in
// `faults`.
bool ParseDriveFaults(const std::string& text, DriveFaults& faults, std::string& error)
{
    std::string all = text;
    // Newlines separate statements just as semicolons do, and a carriage return counts as a space,
    // so text with CRLF line ends parses alike.
    for (char& c : all)
        if (c == '\n') c = ';';
        else if (c == '\r' || c == '\t') c = ' ';
    std::string statement;
    std::istringstream in(all);
    int number = 0;
    while (std::getline(in, statement, ';')) {
        // Blank statements are counted too, so with one statement a line the number is the line's:
        // "SEED 1;;BAD" reports fault 3.
        ++number;
        std::istringstream words(statement);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        if (!ParseDriveFaultStatement(w, faults, error)) {
            error = "fault " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}
