#include "host/kit/crawl_layout.h"

#include <sstream>

#include "pc/asset_formats.h"

namespace kit {

namespace {

// The words of `text`, each at most crawl_columns long: a longer word is
// cut into pieces that end in a hyphen, the last piece without.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        while (word.size() > crawl_columns) {
            words.push_back(word.substr(0, crawl_columns - 1) + "-");
            word = word.substr(crawl_columns - 1);
        }
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> wrapped(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    for (const std::string& word : words_of(text)) {
        if (!row.empty() && row.size() + 1 + word.size() > crawl_columns) {
            rows.push_back(row);
            row.clear();
        }
        row += (row.empty() ? "" : " ") + word;
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

std::string centred(const std::string& row) {
    size_t left = (crawl_columns - row.size()) / 2;
    return std::string(left, ' ') + row;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string trimmed(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<CrawlLine> crawl_lines(const std::vector<std::string>& ascii_lines) {
    std::vector<CrawlLine> lines;
    for (const std::string& raw : ascii_lines) {
        std::string line = trimmed(raw);
        if (line.empty()) {
            lines.push_back({"", body_colour});
        } else if (line == "---") {
            lines.push_back({std::string(crawl_columns, '-'), rule_colour});
        } else if (starts_with(line, "## ") || starts_with(line, "# ")) {
            bool second = starts_with(line, "## ");
            for (const std::string& row : wrapped(line.substr(second ? 3 : 2)))
                lines.push_back({centred(row), second ? second_heading_colour : heading_colour});
        } else {
            for (const std::string& row : wrapped(line)) lines.push_back({row, body_colour});
        }
    }
    return lines;
}

std::vector<uint8_t> crawl_records(const std::vector<CrawlLine>& text) {
    std::vector<CrawlLine> lines(crawl_lead_blanks, CrawlLine{"", body_colour});
    lines.insert(lines.end(), text.begin(), text.end());
    std::vector<uint8_t> records;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string row = lines[i].text;
        row.resize(crawl_columns, ' ');
        records.insert(records.end(), row.begin(), row.end());
        if (i + 1 == lines.size()) {
            records.push_back(crawl_format::end_of_text);
        } else {
            // A record's colour byte is the colour of the line after it.
            records.push_back(lines[i + 1].colour);
            records.push_back('\r');
            records.push_back('\n');
        }
    }
    return records;
}

unsigned frame_showing_line(const std::vector<std::string>& ascii_lines, size_t line) {
    if (line == 0 || line > ascii_lines.size()) return 0;
    // Each line of the text wraps on its own, so the rows before it are
    // those of the lines before it.
    const std::vector<std::string> before(ascii_lines.begin(), ascii_lines.begin() + long(line - 1));
    const size_t record = crawl_lead_blanks + crawl_lines(before).size();
    return unsigned(crawl_first_row_frame + crawl_frames_per_row * record);
}

}  // namespace kit
