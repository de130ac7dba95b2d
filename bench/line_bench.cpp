// Whole input lines through evaluateLine: scanning, dispatch, the operation and the printed
// result, written to a stream that throws the text away.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>

#include "interpreter/dispatch.hpp"
#include "interpreter/evaluator.hpp"
#include "interpreter/session.hpp"

namespace {

// Accepts every character and keeps none, so the formatting still runs in full.
class DiscardBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// One session for all iterations: the line's own work, not the session's set-up, is timed.
// rand advances the session's generator, so each iteration prints a fresh matrix.
void BM_Line(benchmark::State& state, const std::string& line) {
    DiscardBuffer buffer;
    std::ostream out(&buffer);
    rozodiru::Session session;
    for (auto _ : state) {
        rozodiru::evaluateLine(session, line, out);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_Line, sum, std::string("1+2"));
BENCHMARK_CAPTURE(BM_Line, assignment, std::string("x = 3*4+5^2/7"));
BENCHMARK_CAPTURE(BM_Line, det3, std::string("det([4,3,2][1,5,7][2,2,3])"));
BENCHMARK_CAPTURE(BM_Line, inverse3, std::string("inverse([4,3,2][1,5,7][2,2,3])"));
BENCHMARK_CAPTURE(BM_Line, eigenval3, std::string("eigenval([4,3,2][1,5,7][2,2,3])"));
BENCHMARK_CAPTURE(BM_Line, roots6, std::string("roots(X^6-2X^5+3X^3-X+5)"));
BENCHMARK_CAPTURE(BM_Line, complexSine, std::string("sin(1+2i)"));
BENCHMARK_CAPTURE(BM_Line, printRand20, std::string("rand(20,20)"));

// Lines that read a variable holding the largest value, a = rand(4096,4096) (2^24 cells):
// fetching it shares its cells, so the line costs what it does with them.
void BM_LineOnLargeVariable(benchmark::State& state, const std::string& line) {
    DiscardBuffer buffer;
    std::ostream out(&buffer);
    rozodiru::Session session;
    session.variables.insert("a", rozodiru::randomMatrix(4096, 4096, session.randomState));
    for (auto _ : state) {
        rozodiru::evaluateLine(session, line, out);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_LineOnLargeVariable, cell, std::string("a@[0,0]"));
BENCHMARK_CAPTURE(BM_LineOnLargeVariable, trace, std::string("trace(a)"));

// The mid-size product of two variables as a session's line takes it: the fetches, the
// product, the norm and the answer.
void BM_LineOnVariables(benchmark::State& state) {
    DiscardBuffer buffer;
    std::ostream out(&buffer);
    rozodiru::Session session;
    auto n = static_cast<int>(state.range(0));
    session.variables.insert("a", rozodiru::randomMatrix(n, n, session.randomState));
    session.variables.insert("b", rozodiru::randomMatrix(n, n, session.randomState));
    for (auto _ : state) {
        rozodiru::evaluateLine(session, "norm(a*b)", out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineOnVariables)->Arg(64)->Arg(128)->Arg(400)->UseRealTime();

}  // namespace
