// The banner, the line reader and the read-evaluate loop.
#include "interpreter/console.hpp"

#include "interpreter/dispatch.hpp"
#include "interpreter/evaluator.hpp"
#include "interpreter/session.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"

namespace rozodiru {

namespace {

constexpr const char* kBanner =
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

constexpr const char* kFarewell = "Thank you for using Rozodiru!\n";

// Does the line, as a whole, say quit or exit?
bool endsSession(const std::string& line) {
    const ReservedName* reserved = findReserved(line);
    return reserved != nullptr && reserved->meaning == Reserved::EndOfSession;
}

}  // namespace

bool StreamLineSource::readLine(std::string& line) {
    line.clear();
    std::streambuf* buffer = in_.rdbuf();
    bool tookAny = false;
    while (line.size() < kLineLimit) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            return tookAny;
        }
        tookAny = true;
        if (c == '\r' && buffer->sgetc() == '\n') c = buffer->sbumpc();
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return true;
}

int runConsole(LineSource& in, ConsoleOutput& out) {
    std::ostream& stream = out.stream();
    stream << kBanner;
    Session session;
    session.outputAtTerminal = out.atTerminal();
    in.offerNames(session.variables);
    std::string line;
    for (;;) {
        out.beforeRead(in.hasBufferedInput());
        // Answers nobody can read: nothing more is worth computing.
        if (out.writeError() != 0) break;
        if (!in.readLine(line) || endsSession(line)) break;
        // A request made while the line was typed was the typist's, not this line's.
        clearInterrupt();
        if (line.empty()) continue;
        if (session.outputAtTerminal) {
            session.interruptKeyEchoed = out.echoesInterruptKey();
            nameProgressWork(nullptr);
            out.lineBegins();
        }
        evaluateLine(session, line, stream);
        stream << "\n\n";
        if (session.outputAtTerminal) out.lineEnds();
        // The line is answered: a request that came while it ran, or while its answer was
        // written, was for it, and must not drop the next line typed.
        clearInterrupt();
    }
    if (out.writeError() == 0) stream << kFarewell;
    out.finish();
    return out.writeError() == 0 ? 0 : 1;
}

int runConsole(std::istream& in, std::ostream& out) {
    StreamLineSource lines(in);
    StreamOutput output(out);
    return runConsole(lines, output);
}

}  // namespace rozodiru
