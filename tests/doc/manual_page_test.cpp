// The manual page, doc/rozodiru.1: an entry for every function of the table and for no other
// name, examples that print what the page shows, the project's version, and roff that
// formats without a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "support/evaluate.hpp"

namespace rozodiru {
namespace {

std::vector<std::string> pageLines() {
    std::ifstream in(ROZODIRU_MAN_PAGE, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of one section, from its .SH heading to the next.
std::vector<std::string> section(std::string_view heading) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : pageLines()) {
        if (line.starts_with(".SH ")) {
            std::string_view name = std::string_view(line).substr(4);
            if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
            inside = name == heading;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// What a roff line of typed text shows, for the escapes the page uses there; any other
// escape is left in place, backslash and all, so that the comparison fails on it.
std::string shownText(std::string_view roff) {
    static constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"\\-", "-"}, {"\\(ha", "^"}, {"\\e", "\\"}, {"\\&", ""},
        {"\\fB", ""}, {"\\fI", ""},   {"\\fR", ""},  {"\\fP", ""}};
    std::string shown;
    for (std::size_t k = 0; k < roff.size();) {
        bool replaced = false;
        for (const auto& [escape, text] : kEscapes) {
            if (roff.substr(k).starts_with(escape)) {
                shown += text;
                k += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) shown += roff[k++];
    }
    return shown;
}

// The function names of a tag line, each written as \fBname\fR( with a name of letters,
// digits and underscores.
std::vector<std::string> taggedNames(std::string_view line) {
    static constexpr std::string_view kBold = "\\fB", kCall = "\\fR(";
    auto isNameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    std::vector<std::string> names;
    for (std::size_t at = line.find(kBold); at != std::string_view::npos;
         at = line.find(kBold, at)) {
        at += kBold.size();
        std::size_t end = at;
        while (end < line.size() && isNameCharacter(line[end])) ++end;
        if (end > at && line.substr(end).starts_with(kCall)) {
            names.emplace_back(line.substr(at, end - at));
        }
    }
    return names;
}

TEST(ManualPage, HasAnEntryForEveryFunctionAndForNoOtherName) {
    // An entry is the tag line after .TP, naming one or more functions.
    std::set<std::string> entries;
    std::vector<std::string> lines = section("FUNCTIONS");
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k - 1] != ".TP") continue;
        for (std::string& name : taggedNames(lines[k])) entries.insert(std::move(name));
    }
    std::set<std::string> table;
    for (const FunctionRow& row : functionTable()) {
        table.emplace(row.name);
        EXPECT_TRUE(entries.contains(std::string(row.name))) << "no entry for " << row.name;
    }
    for (const std::string& entry : entries) {
        EXPECT_TRUE(table.contains(entry)) << "an entry for " << entry << ", no function";
    }
}

// Each .EX block of EXAMPLES is one session: lines "> input", each followed by exactly what
// the console writes for it, the two line ends after the answer included.
TEST(ManualPage, EveryExamplePrintsWhatThePageShows) {
    std::vector<std::vector<std::pair<std::string, std::string>>> blocks;
    bool inBlock = false;
    for (const std::string& line : section("EXAMPLES")) {
        if (line == ".EX") {
            inBlock = true;
            blocks.emplace_back();
        } else if (line == ".EE") {
            inBlock = false;
        } else if (!inBlock) {
            continue;
        } else if (line.starts_with("> ")) {
            blocks.back().emplace_back(shownText(line.substr(2)), "");
        } else {
            ASSERT_FALSE(blocks.back().empty()) << "output before any input: " << line;
            blocks.back().back().second += shownText(line) + "\n";
        }
    }
    ASSERT_FALSE(blocks.empty());
    for (const auto& block : blocks) {
        Session session;
        for (const auto& [input, want] : block) {
            SCOPED_TRACE(input);
            EXPECT_EQ(testing::evaluate(session, input) + "\n\n", want);
        }
    }
}

TEST(ManualPage, CarriesTheProjectVersion) {
    std::vector<std::string> lines = pageLines();
    ASSERT_FALSE(lines.empty());
    std::string title;
    for (const std::string& line : lines) {
        if (line.starts_with(".TH ")) title = line;
    }
    EXPECT_NE(title.find("\"Rozodiru " ROZODIRU_VERSION "\""), std::string::npos) << title;
}

TEST(ManualPage, FormatsWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "groff not found: the manual page was not formatted";
    }
    FILE* pipe = ::popen("groff -ww -man -z '" ROZODIRU_MAN_PAGE "' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string messages;
    char chunk[512];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) messages.append(chunk, got);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(messages, "");
}

}  // namespace
}  // namespace rozodiru
