// Program entry: the console session on standard input and output.
#include <iostream>

#include "interpreter/console.hpp"

int main() {
    std::ios::sync_with_stdio(false);
    return rozodiru::runConsole(std::cin, std::cout);
}
