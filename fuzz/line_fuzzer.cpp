// Fuzz target: one input is a whole console session, its bytes the lines a person types.
//
// The input goes through runConsole exactly as standard input does in the program: banner,
// 255-character reads, quit and exit, the evaluator for every non-empty line, farewell. A
// fresh session per input keeps runs independent and reproducible. The output is thrown
// away; what counts is that no line crashes, leaks, trips a sanitizer or hangs.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "interpreter/console.hpp"

namespace {

// A stream buffer that accepts every character and keeps none. A small put area that is
// rewound when full keeps single-character writes off the virtual overflow path.
class DiscardBuffer : public std::streambuf {
public:
    DiscardBuffer() { setp(area_, area_ + sizeof area_); }

protected:
    int_type overflow(int_type c) override {
        setp(area_, area_ + sizeof area_);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }

private:
    char area_[256];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DiscardBuffer sink;
    std::ostream out(&sink);
    rozodiru::runConsole(in, out);
    return 0;
}
