// The console session: banner, line reading, quit and exit, farewell; in process and
// through the real program.
#include "interpreter/console.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/standard_io.hpp"

namespace rozodiru {
namespace {

const std::string kBanner =
    "Rozodiru - console linear algebra calculator\n"
    "\n"
    "This is a text-based command line linear algebra calculator.\n"
    "Rozodiru is free software under the MIT License; see the file LICENSE.\n"
    "\n"
    "Comments, feedback and bug reports would be greatly appreciated\n"
    "  https://rozodiru.example/feedback\n"
    "\n"
    "Type help for a list of functions and input examples\n"
    "\n"
    "Type quit or exit to end session\n";
const std::string kFarewell = "Thank you for using Rozodiru!\n";

std::string session(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(runConsole(in, out), 0);
    return out.str();
}

// Runs the built program on input and returns what it wrote, with its exit status.
std::string program(const std::string& input, int& status) {
    auto dir = std::filesystem::temp_directory_path() /
               ("rozodiru-console-" + std::to_string(::getpid()) + "-" + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    auto in = dir / "in";
    auto out = dir / "out";
    std::ofstream(in, std::ios::binary) << input;
    std::string command =
        std::string("'") + ROZODIRU_BINARY + "' < '" + in.string() + "' > '" + out.string() + "'";
    status = std::system(command.c_str());
    std::ifstream result(out, std::ios::binary);
    std::stringstream text;
    text << result.rdbuf();
    std::filesystem::remove_all(dir);
    return text.str();
}

TEST(Console, EmptyInputWritesBannerAndFarewell) {
    EXPECT_EQ(session(""), kBanner + kFarewell);
}

TEST(Console, LinesEndWithTwoLineEndsAndEmptyLinesAreSkipped) {
    EXPECT_EQ(session("1+2\n\n[1,2][3,4]\n"),
              kBanner + "3\n\n" + "[1, 2]\n[3, 4]\n\n\n" + kFarewell);
}

TEST(Console, QuitAndExitOnlyWhenExact) {
    EXPECT_EQ(session("quit\n1\n"), kBanner + kFarewell);
    EXPECT_EQ(session("exit\n1\n"), kBanner + kFarewell);
    EXPECT_EQ(session("quit \nQuit\n quit\nquit"), kBanner + "error - unknown symbol\n\n" +
                                                       "error - unknown symbol\n\n" +
                                                       "error - unknown symbol\n\n" + kFarewell);
}

TEST(Console, CarriageReturnBeforeLineFeedBelongsToTheLineEnd) {
    EXPECT_EQ(session("1+2\r\nquit\r\n"), kBanner + "3\n\n" + kFarewell);
    EXPECT_EQ(session("1\r2\n"), kBanner + "error - unknown symbol\n\n" + kFarewell);
}

TEST(Console, LongLinesAreReadIn255CharacterPieces) {
    std::string first(254, ' ');
    first += "1";
    std::string line = first + std::string(44, ' ') + "2";
    EXPECT_EQ(session(line + "\n"), kBanner + "1\n\n2\n\n" + kFarewell);
    // A line of exactly 255 characters leaves an empty read behind it, which is skipped.
    EXPECT_EQ(session(first + "\n3\n"), kBanner + "1\n\n3\n\n" + kFarewell);
}

TEST(Program, SessionThroughStandardInputAndOutput) {
    int status = -1;
    EXPECT_EQ(program("x = 2\nx*3", status), kBanner + "2\n\n6\n\n" + kFarewell);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program("", status), kBanner + kFarewell);
    EXPECT_EQ(program("quit \r\nexit\r\n7\n", status),
              kBanner + "error - unknown symbol\n\n" + kFarewell);
    std::string longLine = std::string(254, ' ') + "4" + std::string(44, ' ') + "5";
    EXPECT_EQ(program(longLine + "\n", status), kBanner + "4\n\n5\n\n" + kFarewell);
    // Just under and at the limit, with CR LF line ends: the full piece leaves its line end.
    std::string under = std::string(253, ' ') + "7\r\n";
    std::string full = std::string(254, ' ') + "8\r\n";
    EXPECT_EQ(program(under + full + "9\r\n", status), kBanner + "7\n\n8\n\n9\n\n" + kFarewell);
    // From a file a tab is a character of the line, completing nothing.
    EXPECT_EQ(program("inver\t([4,7][2,6])\n", status),
              kBanner + "error - unknown symbol\n\n" + kFarewell);
}

// Bytes for the line readers: line feeds, carriage returns alone and before line feeds,
// empty lines and lines longer than a piece.
std::string jumbledLines(std::size_t size) {
    std::string input;
    std::uint32_t state = 7;
    auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const char symbols[] = {'1', '2', '+', ' ', '\r', '\n', '\n', 'x'};
    while (input.size() < size) {
        std::uint32_t length = next(8) == 0 ? 200 + next(400) : next(12);
        for (std::uint32_t k = 0; k < length; ++k) input.push_back(symbols[next(sizeof symbols)]);
        input += next(2) == 0 ? "\n" : "\r\n";
    }
    return input;
}

// The descriptor reader must cut the same pieces as the stream reader, wherever its buffer
// happens to end: in a line, between a carriage return and its line feed, at a full piece.
TEST(DescriptorLineSource, CutsThePiecesTheStreamReaderCuts) {
    std::string input = jumbledLines(20000);
    std::vector<std::string> want;
    std::istringstream in(input);
    StreamLineSource stream(in);
    for (std::string line; stream.readLine(line);) want.push_back(line);
    for (std::size_t bufferSize : {1, 2, 3, 7, 64, 255, 256, 1000}) {
        SCOPED_TRACE(bufferSize);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(input.data(), 1, input.size(), file);
        std::fflush(file);
        std::rewind(file);
        DescriptorLineSource descriptor(fileno(file), bufferSize);
        std::vector<std::string> got;
        for (std::string line; descriptor.readLine(line);) got.push_back(line);
        std::fclose(file);
        EXPECT_TRUE(got == want);
        EXPECT_EQ(got.size(), want.size());
    }
}

// The next line counts as at hand only when all of it is in the buffer: with part of a line
// the reader would wait for the rest, so the answers so far must go out first.
TEST(DescriptorLineSource, InputAtHandMeansAWholeLineOrAFullPiece) {
    struct Case {
        std::string written;
        bool atHand;
    } cases[] = {
        {"1\n2\n", true},
        {"1\n2", false},
        {"1\n", false},
        {"1\n2\r", false},
        {"1\n" + std::string(255, ' '), true},
        {"1\n" + std::string(254, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], c.written.data(), c.written.size()),
                  static_cast<ssize_t>(c.written.size()));
        DescriptorLineSource reader(ends[0]);
        std::string line;
        EXPECT_TRUE(reader.readLine(line));
        EXPECT_EQ(line, "1");
        EXPECT_EQ(reader.hasBufferedInput(), c.atHand);
        ::close(ends[1]);
        ::close(ends[0]);
    }
}

// The same through the real program, which reads 64 KiB at a time.
TEST(Program, CutsLinesAsTheInProcessSessionDoes) {
    std::string input = jumbledLines(300000);
    int status = -1;
    EXPECT_TRUE(program(input, status) == session(input));
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace rozodiru
