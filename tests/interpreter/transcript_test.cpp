// Runs the golden transcripts: input lines and the exact output the session shows for them.
//
// A transcript file holds cases. A line "=== title" starts a case with a fresh session; a
// line "> text" is an input line; every other line, blank lines included, is expected
// output. The output expected for one input is what the console shows for it: the
// evaluator's text followed by two line ends. Lines before the first case are comments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/evaluate.hpp"

namespace rozodiru {
namespace {

struct Step {
    std::string input;
    std::string want;
};

struct TranscriptCase {
    std::string title;
    std::vector<Step> steps;
};

std::vector<TranscriptCase> readTranscript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<TranscriptCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({line.substr(4), {}});
        } else if (cases.empty()) {
            continue;
        } else if (line.rfind("> ", 0) == 0) {
            cases.back().steps.push_back({line.substr(2), ""});
        } else if (!cases.back().steps.empty()) {
            cases.back().steps.back().want += line + "\n";
        }
    }
    return cases;
}

std::vector<std::filesystem::path> transcriptFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ROZODIRU_TRANSCRIPTS)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Transcript : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Transcript, OutputMatchesLineByLine) {
    std::vector<TranscriptCase> cases = readTranscript(GetParam());
    ASSERT_FALSE(cases.empty()) << "no cases in " << GetParam();
    for (const TranscriptCase& c : cases) {
        SCOPED_TRACE(c.title);
        Session session;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.input);
            EXPECT_EQ(testing::evaluate(session, step.input) + "\n\n", step.want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, Transcript, ::testing::ValuesIn(transcriptFiles()),
                         [](const auto& info) { return info.param.stem().string(); });

}  // namespace
}  // namespace rozodiru
