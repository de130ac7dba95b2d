#!/usr/bin/env python3
"""How soon Ctrl-C stops a slow line: the real program on a pseudo-terminal, one row per
function and operator.

    python3 bench/interrupt_latency.py build/rozodiru [--delay S] [--full] [--timeout S] [NAME...]

For every row the line is typed, and once its echo is back the interrupt key follows after
--delay seconds. The figure is
the time from the key to "error - interrupted". Rows marked fast are lines that finish in well
under a tenth of a second on the largest input the cell budget allows: for them the time of the
whole line is given instead (and with --full, for every row, cut off after --timeout seconds).
The line's own answer is kept short, so that the figure is the computation's; the time also
holds the building of its input by rand, which the interrupt stops as well.
"""

import os
import pty
import select
import sys
import termios
import time

# The largest values one cell budget (2^24 cells) allows, stored before the rows: a square
# matrix, a vector and a polynomial, and a polynomial of half the length as a divisor. A row
# that needs another shape builds it on its own line.
SETUP = [
    "m = rand(4096,4096)",
    "v = rand(16777216,1)",
    "p = rand(1,16777216)",
    "h = rand(1,8388608)",
]
M, V, P = "m", "v", "p"

ROWS = [
    ("abs", f"(abs({M}))@0", "fast"),
    ("acos", f"(acos({V}))@0", "slow"),
    ("acosh", f"(acosh({V}))@0", "slow"),
    ("amplitude", f"amplitude({P})", "fast"),
    ("angle", f"angle({V},{V})", "fast"),
    ("arg", f"(arg({M}))@0", "fast"),
    ("asin", f"(asin({V}))@0", "slow"),
    ("asinh", f"(asinh({V}))@0", "slow"),
    ("atan", f"(atan({V}))@0", "slow"),
    ("atan2", f"(atan2({V},{V}))@0", "slow"),
    ("atanh", f"(atanh({V}))@0", "slow"),
    ("axis", "(axis(5,16777216))@5", "fast"),
    ("beta", f"(beta({V},{V}))@0", "slow"),
    ("bicoef", f"(bicoef({V},{V}))@0", "slow"),
    ("ceil", f"(ceil({M}))@0", "fast"),
    ("charpoly", "(charpoly(rand(20,20)))@1", "slow"),
    ("cofactor", "(cofactor(rand(1000,1000)))@0", "slow"),
    ("colvector", f"(colvector({M},5))@0", "fast"),
    ("companion", "(companion(rand(1,4097)))@0", "fast"),
    ("condnum", f"condnum({M})", "slow"),
    ("conj", f"(conj({M}))@0", "fast"),
    ("cos", f"(cos({M}))@0", "slow"),
    ("cosh", f"(cosh({M}))@0", "slow"),
    ("cross", f"(cross({V},{V}))@0", "fast"),
    ("deg", f"deg({P})", "fast"),
    ("deriv", f"(deriv({P}))@1", "fast"),
    ("det", f"det({M})", "slow"),
    ("dist", f"dist({V},{V})", "fast"),
    ("dot", f"dot({V},{V})", "fast"),
    ("eigenval", "(eigenval(rand(2000,2000)))@0", "slow"),
    ("eval", f"(eval(rand(1,1000),{M}))@0", "slow"),
    ("exp", f"(exp({M}))@0", "slow"),
    ("factorial", f"(factorial({V}))@0", "slow"),
    ("floor", f"(floor({M}))@0", "fast"),
    ("gamma", f"(gamma({V}))@0", "slow"),
    ("ident", "(ident(4096))@0", "fast"),
    ("imag", f"(imag({M}))@0", "fast"),
    ("inverse", f"(inverse({M}))@0", "slow"),
    ("linsolver", f"(linsolver({M},colvector({M},0)))@0", "slow"),
    ("ln", f"(ln({V}))@0", "slow"),
    ("lngamma", f"(lngamma({V}))@0", "slow"),
    ("log", f"(log({V}))@0", "slow"),
    ("ludecomp", f"(ludecomp({M}))@0", "slow"),
    ("maxof", f"maxof({M})", "fast"),
    ("mcross", "(mcross(rand(1001,1000)))@0", "slow"),
    ("minof", f"minof({M})", "fast"),
    ("minor", f"(minor({M},5,5))@0", "fast"),
    ("neg", f"(neg({M}))@0", "fast"),
    ("norm", f"norm({M})", "fast"),
    ("polar", f"(polar({V},{V}))@0", "slow"),
    ("pow", f"(pow({M},2147483647))@0", "slow"),
    ("project", f"(project({V},{V}))@0", "fast"),
    ("rand", "(rand(4096,4096))@0", "fast"),
    ("real", f"(real({M}))@0", "fast"),
    ("reflect", f"(reflect({V},{V}))@0", "fast"),
    ("rnorm", f"rnorm({M})", "fast"),
    ("roots", "(roots(rand(1,20000)))@0", "slow"),
    ("round", f"(round({M},3))@0", "fast"),
    ("rowvector", f"(rowvector({M},5))@0", "fast"),
    ("sign", f"(sign({M}))@0", "fast"),
    ("sin", f"(sin({M}))@0", "slow"),
    ("sinh", f"(sinh({M}))@0", "slow"),
    ("sort", f"(sort({V}))@0", "slow"),
    ("sqrt", f"(sqrt({V}))@0", "slow"),
    ("tan", f"(tan({M}))@0", "slow"),
    ("tanh", f"(tanh({M}))@0", "slow"),
    ("trace", f"trace({M})", "fast"),
    ("trans", f"(trans({M}))@0", "fast"),
    ("unit", f"(unit({V}))@0", "fast"),
    ("y_int", f"y_int({P})", "fast"),
    ("|", f"({M}|{M})@0", "fast"),
    ("+", f"({M}+{M})@0", "fast"),
    ("-", f"({M}-{M})@0", "fast"),
    ("* matrix", f"({M}*{M})@0", "slow"),
    ("* polynomial", "(rand(1,4000000)*rand(1,4000000))@1", "slow"),
    ("/", f"({P}/h)@1", "slow"),
    ("%", f"({P}%h)@1", "slow"),
    ("^", f"({M}^2147483647)@0", "slow"),
    (":", f"({V}:{V})@0", "fast"),
    ("@", f"({M})@[5,5]", "fast"),
]

MESSAGE = b"error - interrupted"


class Program:
    def __init__(self, binary):
        env = dict(os.environ, TERM="xterm")
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.execve(binary, [binary], env)
        self.output = bytearray()
        self.wait_for(lambda: b"end session\r\n" in self.output, 10)
        self.answer_from = None
        self.searched = 0

    def drain(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.output += os.read(self.master, 1 << 16)
            except OSError:
                pass

    def wait_for(self, condition, timeout):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                return False
            self.drain(0.0005)
        return True

    # Every answer ends with an empty line; the answers measured here hold none before it.
    # The search goes on from where the last one ended: a large answer arrives in many reads.
    def answered(self):
        if self.answer_from is None:
            return False
        self.searched = max(self.searched, self.answer_from)
        found = self.output.find(b"\r\n\r\n", self.searched) >= 0
        self.searched = max(self.answer_from, len(self.output) - 3)
        return found

    def type(self, keys):
        os.write(self.master, keys)

    def close(self):
        self.type(b"quit\r")
        os.waitpid(self.pid, 0)


def take_line(program, line):
    """Types line once the one before is answered; returns when its echo is back."""
    program.output.clear()
    program.answer_from = None
    program.searched = 0
    program.type(line.encode() + b"\r")
    program.wait_for(lambda: program.output.find(b"\r\n") >= 0, 10)
    program.answer_from = program.output.find(b"\r\n") + 2


def interrupted_after(program, line, delay, timeout):
    """Seconds from the key to the message, or None when the line ended first."""
    take_line(program, line)
    time.sleep(delay)
    program.drain(0)
    if program.answered():
        return None
    program.type(b"\x03")
    pressed = time.monotonic()
    program.wait_for(program.answered, timeout)
    elapsed = time.monotonic() - pressed
    return elapsed if MESSAGE in program.output[-200:] else None


def whole_line(program, line, timeout):
    """Seconds the line takes, or None when it is still busy after timeout (then stopped)."""
    take_line(program, line)
    start = time.monotonic()
    done = program.wait_for(program.answered, timeout)
    elapsed = time.monotonic() - start
    if not done:
        program.type(b"\x03")
        program.wait_for(program.answered, 600)
        return None
    return elapsed


def main(argv):
    args = argv[1:]
    delay, timeout, full = 0.05, 60.0, False
    names = []
    binary = None
    while args:
        a = args.pop(0)
        if a == "--delay":
            delay = float(args.pop(0))
        elif a == "--timeout":
            timeout = float(args.pop(0))
        elif a == "--full":
            full = True
        elif binary is None:
            binary = a
        else:
            names.append(a)
    if binary is None:
        print(__doc__)
        return 2
    program = Program(binary)
    for line in SETUP:
        whole_line(program, line, 600)
    print(f"| function | input | Ctrl-C after {delay * 1000:.0f} ms: time to the message |")
    print("|---|---|---|")
    for name, line, kind in ROWS:
        if names and name not in names:
            continue
        figure = ""
        if kind == "slow":
            t = interrupted_after(program, line, delay, timeout)
            figure = "line ended before the key" if t is None else f"{t * 1000:.0f} ms"
        if kind == "fast" or full:
            t = whole_line(program, line, timeout)
            whole = f"still busy after {timeout:.0f} s" if t is None else f"{t:.3f} s"
            figure = f"{figure}; whole line {whole}" if figure else f"fast: whole line {whole}"
        answer = bytes(program.output[program.answer_from :]).decode(errors="replace")
        answer = answer.strip().replace("\r\n", " ")[:40]
        print(f"| {name} | `{line}` | {figure} | {answer} |", flush=True)
    program.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
