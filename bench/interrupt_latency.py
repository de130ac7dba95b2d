#!/usr/bin/env python3
"""How soon Ctrl-C stops a slow line: the real program on a pseudo-terminal, one row per
function and operator.

    python3 bench/interrupt_latency.py build/rozodiru [--delay S] [--full] [--timeout S] [NAME...]

For every row the line is typed, and once its echo is back the interrupt key follows after
--delay seconds (0.05 by default). The figure is the time from the key to "error - interrupted".
A line that is answered before the key is fast: it is typed again without the key, and the
figure is the time of the whole line. With --full every row gives the whole line's time too
(cut off after --timeout seconds). The values the rows work on are made first, by lines whose
answers take a while to print; each row's own answer is kept short. Fetching a variable
shares its cells and costs no time of its own.
"""

import os
import pty
import select
import sys
import termios
import time

# The largest values one cell budget (2^24 cells) allows, stored before the rows: a square
# matrix m and the same with equal imaginary parts c, a vector v of 1 ... 8, a polynomial p and
# one of half its length h (a divisor, and a factor whose square the budget just holds), and a
# matrix w one row taller than wide (for mcross).
SETUP = [
    "m = rand(4096,4096)",
    "c = m + i*m",
    "v = rand(16777216,1) + 1",
    "p = rand(1,16777216)",
    "h = rand(1,8388608)",
    "w = rand(4096,4095)",
]

# name, line. Every answer is kept short (one cell, one row, an index) so that the figure is
# the computation's, not the printing's.
ROWS = [
    ("abs", "(abs(c))@0"),
    ("acos", "(acos(v))@0"),
    ("acosh", "(acosh(v))@0"),
    ("amplitude", "amplitude(p)"),
    ("angle", "angle(v,v)"),
    ("arg", "(arg(c))@0"),
    ("asin", "(asin(v))@0"),
    ("asinh", "(asinh(v))@0"),
    ("atan", "(atan(v))@0"),
    ("atan2", "atan2(1,2)"),
    ("atanh", "(atanh(v/9))@0"),
    ("axis", "(axis(5,16777216))@5"),
    ("beta", "beta(3.5,2.5)"),
    ("bicoef", "bicoef(1000000,500000)"),
    ("ceil", "(ceil(c))@0"),
    ("charpoly", "(charpoly(rand(20,20)))@1"),
    ("charpoly", "(charpoly(rand(1000,1000)))@1"),
    ("charpoly", "(charpoly(rand(300,300)+i*rand(300,300)))@1"),
    ("cofactor", "(cofactor(m))@0"),
    ("cofactor", "(cofactor(rand(150,150)))@0"),
    ("cofactor", "(cofactor(rand(250,250)))@0"),
    ("cofactor", "(cofactor(rand(1000,1000)))@0"),
    ("colvector", "(colvector(m,5))@0"),
    ("companion", "(companion(rand(1,4097)))@0"),
    ("condnum", "condnum(m)"),
    ("conj", "(conj(c))@0"),
    ("cos", "(cos(m))@0"),
    ("cosh", "(cosh(m))@0"),
    ("cross", "cross(rand(3,1),rand(3,1))"),
    ("deg", "deg(p)"),
    ("deriv", "(deriv(p))@1"),
    ("det", "det(m)"),
    ("dist", "dist(v,v)"),
    ("dot", "dot(v,v)"),
    ("eigenval", "(eigenval(m))@0"),
    ("eval", "eval(p,1+i)"),
    ("exp", "(exp(m))@0"),
    ("factorial", "factorial(170)"),
    ("floor", "(floor(c))@0"),
    ("gamma", "gamma(170.5)"),
    ("ident", "(ident(4096))@0"),
    ("imag", "(imag(c))@0"),
    ("inverse", "(inverse(m))@0"),
    ("linsolver", "(linsolver(m,colvector(m,0)))@0"),
    ("ln", "(ln(v))@0"),
    ("lngamma", "lngamma(170.5)"),
    ("log", "(log(v))@0"),
    ("ludecomp", "(ludecomp(m))@0"),
    ("maxof", "maxof(c)"),
    ("mcross", "(mcross(w))@0"),
    ("mcross", "(mcross(rand(1001,1000)))@0"),
    ("minof", "minof(c)"),
    ("minor", "(minor(c,1,1))@0"),
    ("neg", "(neg(c))@0"),
    ("norm", "norm(c)"),
    ("polar", "polar(1,2)"),
    ("pow", "(pow(m,2147483647))@0"),
    ("project", "(project(v,v))@0"),
    ("rand", "(rand(4096,4096))@0"),
    ("real", "(real(c))@0"),
    ("reflect", "(reflect(v,v))@0"),
    ("rnorm", "rnorm(c)"),
    ("roots", "(roots(p))@0"),
    ("round", "(round(c,3))@0"),
    ("rowvector", "(rowvector(m,5))@0"),
    ("sign", "(sign(c))@0"),
    ("sin", "(sin(m))@0"),
    ("sinh", "(sinh(m))@0"),
    ("sort", "(sort(v))@0"),
    ("sqrt", "(sqrt(v))@0"),
    ("tan", "(tan(v))@0"),
    ("tanh", "(tanh(v))@0"),
    ("trace", "trace(m)"),
    ("trans", "(trans(c))@0"),
    ("unit", "(unit(v))@0"),
    ("y_int", "y_int(p)"),
    ("|", "(h|h)@1"),
    ("+", "(c+c)@0"),
    ("-", "(c-c)@0"),
    ("* matrix", "(m*m)@0"),
    ("* scalar", "(2*c)@0"),
    ("* polynomial", "(h*h)@1"),
    ("* polynomial", "(rand(1,4000000)*rand(1,4000000))@1"),
    ("/ polynomial", "(p/h)@1"),
    ("/ scalar", "(c/3)@0"),
    ("%", "(p%h)@1"),
    ("^ matrix", "(m^2147483647)@0"),
    ("^ vector", "(v^0.5)@0"),
    (":", "(c:c)@0"),
    ("@", "m@[5,5]"),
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
    print(f"| function | input | time from Ctrl-C (sent {delay * 1000:.0f} ms after the line) to the message |")
    print("|---|---|---|")
    for name, line in ROWS:
        if names and name.split()[0] not in names:
            continue
        t = interrupted_after(program, line, delay, timeout)
        if t is None:
            t = whole_line(program, line, timeout)
            figure = f"still busy after {timeout:.0f} s" if t is None else f"fast: whole line {t:.3f} s"
        else:
            figure = f"{t * 1000:.0f} ms"
            if full:
                t = whole_line(program, line, timeout)
                whole = f"still busy after {timeout:.0f} s" if t is None else f"{t:.2f} s"
                figure += f" (whole line {whole})"
        answer = bytes(program.output[program.answer_from :]).decode(errors="replace").strip()
        if answer.startswith("error") and "interrupted" not in answer:
            figure += f" [{answer}]"
        # A bar inside a cell would end it.
        cell, code = name.replace("|", "\\|"), line.replace("|", "\\|")
        print(f"| {cell} | `{code}` | {figure} |", flush=True)
    program.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
