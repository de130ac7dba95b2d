// Program entry: the console session on standard input and output.
#include "interpreter/standard_io.hpp"

int main() {
    return rozodiru::runStandardConsole();
}
