// The console session: banner, read-evaluate loop and farewell.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace rozodiru {

class VariableTable;

// Longest line one read from a pipe or a file takes; the rest of a longer line comes with the
// next read. A line typed at the terminal through the line editor is taken whole.
inline constexpr std::size_t kLineLimit = 255;

// Where the session's lines come from.
class LineSource {
  public:
    virtual ~LineSource() = default;
    // Takes up to kLineLimit characters or up to the line feed (consumed, not stored); a
    // carriage return before the line feed belongs to the line end. False when input ended
    // before any character was taken.
    virtual bool readLine(std::string& line) = 0;
    // True when the next readLine can answer without waiting for whoever writes the input.
    virtual bool hasBufferedInput() const = 0;
    // The session's variables, for a source that completes the names being typed; they
    // outlive every later read.
    virtual void offerNames(const VariableTable&) {}
};

// Where the session's answers go, and when they are pushed on to the reader.
class ConsoleOutput {
  public:
    virtual ~ConsoleOutput() = default;
    virtual std::ostream& stream() = 0;
    // The session is about to read again; inputAtHand says whether the next read can answer
    // without waiting, in which case what was written need not reach the reader yet.
    virtual void beforeRead(bool inputAtHand) = 0;
    // The session is over: everything written reaches the reader.
    virtual void finish() = 0;
    // The errno of a write that failed, after which nothing more reaches the reader; 0 while
    // every write has succeeded.
    virtual int writeError() const { return 0; }
    // Is the reader a terminal, which shows the answers as a screen of lines rather than
    // taking them as bytes?
    virtual bool atTerminal() const { return false; }
    // Does the terminal show the interrupt key, as ^C where the cursor stands, when it stops a
    // line? Asked before each line of a session that Ctrl-C can stop.
    virtual bool echoesInterruptKey() const { return false; }
    // A line is about to be evaluated, and it has been answered: the time in between is the
    // line's work, over which a terminal may show how far it has got.
    virtual void lineBegins() {}
    virtual void lineEnds() {}
};

// Lines read from a stream.
class StreamLineSource final : public LineSource {
  public:
    explicit StreamLineSource(std::istream& in) : in_(in) {}
    bool readLine(std::string& line) override;
    bool hasBufferedInput() const override { return in_.rdbuf()->in_avail() > 0; }

  private:
    std::istream& in_;
};

// Output to a stream, flushed before every read.
class StreamOutput final : public ConsoleOutput {
  public:
    explicit StreamOutput(std::ostream& out) : out_(out) {}
    std::ostream& stream() override { return out_; }
    void beforeRead(bool) override { out_.flush(); }
    void finish() override { out_.flush(); }

  private:
    std::ostream& out_;
};

// Writes the banner, evaluates every non-empty line until quit, exit or the end of input,
// then writes the farewell. Returns the exit status: 0, or 1 once the output could not be
// written, when it stops reading at once. Each line starts with no interrupt requested.
int runConsole(LineSource& in, ConsoleOutput& out);
int runConsole(std::istream& in, std::ostream& out);

}  // namespace rozodiru
