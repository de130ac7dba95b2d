// Fuzz target: one input is a whole console session, its bytes the lines a person types.
//
// The input goes through runConsole exactly as standard input does in the program: banner,
// 255-character reads, quit and exit, the evaluator for every non-empty line, farewell. A
// fresh session per input keeps runs independent and reproducible. The output is thrown
// away; what counts is that no line crashes, leaks, trips a sanitizer or hangs.
//
// The program itself reads standard input through a buffer of its own. Each input is also
// cut into lines by that reader, with a buffer size taken from the input's length so that
// its ends fall everywhere, and the lines must be those of the stream reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "interpreter/console.hpp"
#include "interpreter/standard_io.hpp"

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

std::vector<std::string> linesOf(rozodiru::LineSource& source) {
    std::vector<std::string> lines;
    for (std::string line; source.readLine(line);) lines.push_back(line);
    return lines;
}

// Both readers must cut text into the same lines.
void compareReaders(const std::string& text) {
    int fd = ::memfd_create("rozodiru-fuzz", 0);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::lseek(fd, 0, SEEK_SET) == 0) {
        std::istringstream in(text);
        rozodiru::StreamLineSource stream(in);
        rozodiru::DescriptorLineSource descriptor(fd, 1 + text.size() % 300);
        if (linesOf(stream) != linesOf(descriptor)) __builtin_trap();
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    compareReaders(text);
    std::istringstream in(text);
    DiscardBuffer sink;
    std::ostream out(&sink);
    rozodiru::runConsole(in, out);
    return 0;
}
