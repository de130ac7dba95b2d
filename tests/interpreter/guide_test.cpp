// Every example of the user's guide: a block of lines indented by six spaces, starting
// with "> input" lines each followed by the exact output, run in a fresh session.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "support/evaluate.hpp"

namespace rozodiru {
namespace {

constexpr std::string_view kIndent = "      ";

// inputs and outputs run in parallel: outputs[k] is the text expected after inputs[k]. line is
// where the example's first input stands, for failure messages.
struct Example {
    int line;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

std::vector<Example> readExamples() {
    std::ifstream in(ROZODIRU_GUIDE, std::ios::binary);
    std::vector<Example> examples;
    std::string text;
    bool inBlock = false;
    for (int number = 1; std::getline(in, text); ++number) {
        // A line of nothing but the six spaces does not count as indented, so it ends a block as
        // an empty line does.
        bool indented = text.rfind(kIndent, 0) == 0 && text.size() > kIndent.size();
        std::string body = indented ? text.substr(kIndent.size()) : "";
        bool input = indented && body.rfind("> ", 0) == 0;
        if (input && !inBlock) {
            examples.push_back({number, {}, {}});
            inBlock = true;
        }
        if (!inBlock) continue;
        if (!indented) {
            inBlock = false;
        } else if (input) {
            examples.back().inputs.push_back(body.substr(2));
            // The empty entry stands for an input that prints nothing, and gives the output lines
            // below a place to collect.
            examples.back().outputs.emplace_back();
        } else {
            std::string& out = examples.back().outputs.back();
            out += (out.empty() ? "" : "\n") + body;
        }
    }
    return examples;
}

TEST(Guide, EveryExamplePrintsWhatTheGuideShows) {
    std::vector<Example> examples = readExamples();
    // A guide that cannot be opened yields no examples, and the loop below would then pass without
    // checking anything.
    ASSERT_GT(examples.size(), 70u);
    for (const Example& example : examples) {
        Session session;
        for (std::size_t k = 0; k < example.inputs.size(); ++k) {
            SCOPED_TRACE("Zazoriru.txt line " + std::to_string(example.line) + ": " +
                         example.inputs[k]);
            std::string got = testing::evaluate(session, example.inputs[k]);
            // Matrices print a line feed after their last row, while the expected lines are joined
            // without a final one.
            if (!got.empty() && got.back() == '\n') got.pop_back();
            EXPECT_EQ(got, example.outputs[k]);
        }
    }
}

TEST(Guide, DescribesEveryFunction) {
    std::ifstream in(ROZODIRU_GUIDE, std::ios::binary);
    std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const FunctionRow& row : functionTable()) {
        // The line feed in front ties the name to the start of a line; without it, sin( would be
        // found inside asin(.
        std::string heading(1, '\n');
        heading.append(row.name).append("(");
        EXPECT_NE(guide.find(heading), std::string::npos) << row.name;
    }
}

}  // namespace
}  // namespace rozodiru
