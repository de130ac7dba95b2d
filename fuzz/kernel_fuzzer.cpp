// Fuzz target: one input is one call of a kernel that splits its work among the workers.
//
// The whole-session fuzzer holds every value to a few hundred cells, far below the work from
// which a job is shared, so it never reaches the split. Here the input is decoded into a
// function, an order, the kinds of the cells, a worker count, a vector unit and whether the
// pool is fresh (no worker started, the first jobs kept on the calling thread) or already
// running; the value is built straight from that and the function called on it. What counts
// is that no call crashes, trips a sanitizer or hangs, and that the result has the bits of the
// same call on one worker, the plain path that splits nothing.
//
// Layout of an input: byte 0 the function, bytes 1 and 2 the order (folded below the
// function's cap), byte 3 the worker count, byte 4 the flags (complex, fresh pool, vector
// unit, a second operand's shape), then the cell kinds, one byte for each run of cells: its
// low three bits the kind, the rest the run's length. Past the last byte the kinds start
// again from the first. The ordinary values come from a generator seeded by the input.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analytic/exponential.hpp"
#include "analytic/hyperbolic.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/multiplication.hpp"
#include "eigen/eigenvalues.hpp"
#include "eigen/hessenberg.hpp"
#include "matrix/lu.hpp"
#include "matrix/norms.hpp"
#include "poly/charpoly.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/matrix.hpp"

namespace rozodiru {
namespace {

// The functions, each with the largest order it is given, for real and for complex values:
// the orders from which each splits its work are within reach, while one input, run twice
// under the sanitizers with cells that send it down its slowest path, stays within a few
// seconds. A series takes small orders: it runs to hundreds of products, whose cells, as
// the terms fall away, turn subnormal and cost a hundred times an ordinary one (a real one of
// order 70 took seconds in the release build); the products themselves are fuzzed at the
// full orders. The cofactor matrix and the cross product take a determinant per cell; the
// characteristic polynomial works on every subset of the rows.
enum class Function {
    product,
    oblongProduct,
    polynomialProduct,
    det,
    inverse,
    linsolver,
    ludecomp,
    condnum,
    powerMinusOne,
    power,
    eigenval,
    hessenberg,
    exp,
    cos,
    sin,
    cosh,
    sinh,
    cofactor,
    mcross,
    charpoly,
    count
};

int largestOrder(Function f, bool complex) {
    switch (f) {
        case Function::product:
        case Function::oblongProduct:
            return complex ? 180 : 260;
        case Function::polynomialProduct:
            return 3000;
        case Function::det:
        case Function::linsolver:
        case Function::ludecomp:
            return complex ? 180 : 260;
        case Function::inverse:
        case Function::condnum:
        case Function::powerMinusOne:
            return complex ? 128 : 170;
        case Function::hessenberg:
            return complex ? 128 : 320;
        case Function::power:
            return complex ? 130 : 200;
        case Function::eigenval:
            return complex ? 96 : 240;
        case Function::exp:
        case Function::cos:
        case Function::sin:
        case Function::cosh:
        case Function::sinh:
            return complex ? 24 : 32;
        case Function::cofactor:
        case Function::mcross:
            return complex ? 16 : 20;
        case Function::charpoly:
            return complex ? 13 : 15;
        case Function::count:
            break;
    }
    return 1;
}

// The kinds a run of cells may take.
enum class Cell { ordinary, zero, negative, infinite, notANumber, tiny, huge, faint };

class Decoder {
  public:
    Decoder(const std::uint8_t* data, std::size_t size) : kinds_(data, size) {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (std::uint8_t b : kinds_) h = (h ^ b) * 0x100000001b3u;
        state_ = h;
    }

    // The next part of a cell of the kind the runs give.
    double part(bool& complexCell) {
        Cell kind = nextKind();
        complexCell = kind == Cell::faint;
        double u = uniform();
        switch (kind) {
            case Cell::zero:
                return (next() & 1) != 0 ? -0.0 : 0.0;
            case Cell::negative:
                return -static_cast<double>(next() % 8);
            case Cell::infinite:
                return (next() & 1) != 0 ? -INFINITY : INFINITY;
            case Cell::notANumber:
                return std::numeric_limits<double>::quiet_NaN();
            case Cell::tiny: {
                static const double kTiny[] = {1e-300, -1e-300, 4.9e-324, 2.2e-310, 1e-13, 1e-160};
                return kTiny[next() % std::size(kTiny)];
            }
            case Cell::huge: {
                static const double kHuge[] = {1e300, -1e300, 1e154, 1.7e308, -1e200};
                return kHuge[next() % std::size(kHuge)];
            }
            default:
                return 4.0 * u - 2.0;
        }
    }

    // A rows × cols value, complex when asked: a faint cell takes an imaginary part 1e-20 of
    // its real part (negligible), the others an independent one.
    Matrix value(int rows, int cols, bool complex) {
        Matrix m(rows, cols, complex);
        if (m.errorCode() != ERR_NONE) return m;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                bool faint = false;
                double re = part(faint);
                double im = 0.0;
                if (complex) {
                    bool ignored = false;
                    im = faint ? 1e-20 * re : part(ignored);
                }
                m.setParts(r, c, re, im);
            }
        }
        return m;
    }

  private:
    Cell nextKind() {
        if (kinds_.empty()) return Cell::ordinary;
        if (left_ == 0) {
            std::uint8_t b = kinds_[at_];
            at_ = (at_ + 1) % kinds_.size();
            kind_ = static_cast<Cell>(b & 7);
            left_ = 1 + (b >> 3) * (b >> 3);  // runs of 1 to 962 cells
        }
        --left_;
        return kind_;
    }
    std::uint64_t next() {
        // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

    std::span<const std::uint8_t> kinds_;
    std::size_t at_ = 0;
    std::size_t left_ = 0;
    Cell kind_ = Cell::ordinary;
    std::uint64_t state_;
};

struct Call {
    Function function;
    int order;
    int second;  // the other operand's length or shape, and the power's exponent
    Matrix a;
    Matrix b;
};

Matrix evaluate(const Call& c) {
    switch (c.function) {
        case Function::product:
        case Function::oblongProduct:
        case Function::polynomialProduct:
            return multiply(c.a, c.b);
        case Function::det:
            return det(c.a);
        case Function::inverse:
            return inverse(c.a);
        case Function::linsolver:
            return linsolver(c.a, c.b);
        case Function::ludecomp:
            return ludecomp(c.a);
        case Function::condnum:
            return condnum(c.a);
        case Function::powerMinusOne:
            return pow(c.a, Matrix(-1.0));
        case Function::power:
            return pow(c.a, Matrix(static_cast<double>(2 + c.second % 7)));
        case Function::eigenval:
            return eigenval(c.a);
        case Function::hessenberg:
            return hessenberg(c.a);
        case Function::exp:
            return exp(c.a);
        case Function::cos:
            return cos(c.a);
        case Function::sin:
            return sin(c.a);
        case Function::cosh:
            return cosh(c.a);
        case Function::sinh:
            return sinh(c.a);
        case Function::cofactor:
            return cofactor(c.a);
        case Function::mcross:
            return mcross(c.a);
        case Function::charpoly:
            return charpoly(c.a);
        case Function::count:
            break;
    }
    return Matrix();
}

// The bits of a part, with every not-a-number alike: where two meet in one operation the
// processor keeps the payload of the operand the compiler placed first, which a vector lane
// and the scalar code after the last whole vector need not place alike.
std::uint64_t bitsOf(double x) {
    return std::isnan(x) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(x);
}

bool sameBits(const Matrix& x, const Matrix& y) {
    if (x.errorCode() != y.errorCode() || x.rows() != y.rows() || x.cols() != y.cols() ||
        x.isComplex() != y.isComplex()) {
        return false;
    }
    for (int r = 0; r < x.rows(); ++r) {
        for (int c = 0; c < x.cols(); ++c) {
            if (bitsOf(x.reAt(r, c)) != bitsOf(y.reAt(r, c)) ||
                bitsOf(x.imAt(r, c)) != bitsOf(y.imAt(r, c))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace
}  // namespace rozodiru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rozodiru;
    if (size < 5) return 0;
    auto function = static_cast<Function>(data[0] % static_cast<int>(Function::count));
    std::uint8_t flags = data[4];
    bool complex = (flags & 1) != 0;
    int order = 1 + (data[1] | data[2] << 8) % largestOrder(function, complex);
    // Up to order 20 the eigenvalues go by way of charpoly, whose every subset of the rows
    // took the order 20 past two minutes under the sanitizers: from 15 on they take the
    // complex QR's orders instead, and charpoly is fuzzed below its own cap.
    if (function == Function::eigenval && order > 14 && order <= 20) order += 6;
    int workers = 2 + data[3] % 15;
    bool fresh = (flags & 2) != 0;
    std::span<const VectorUnit> units = supportedVectorUnits();
    VectorUnit unit = units[static_cast<std::size_t>(flags >> 2 & 3) % units.size()];
    int second = flags >> 4;  // 0 to 15
    Decoder cells(data + 5, size - 5);

    Call call{function, order, second, Matrix(), Matrix()};
    switch (function) {
        case Function::product:
            call.a = cells.value(order, order, complex);
            call.b = cells.value(order, order, (second & 1) != 0 ? !complex : complex);
            break;
        case Function::oblongProduct: {
            // Inner and outer lengths apart: a thin or a flat left operand, a wide right one.
            int inner = 1 + order * (second + 1) / 17;
            int cols = 1 + (order * 7 + second * 13) % 320;
            call.a = cells.value(order, inner, complex);
            call.b = cells.value(inner, cols, (second & 1) != 0 ? !complex : complex);
            break;
        }
        case Function::polynomialProduct: {
            // The other length makes the terms reach the sharing threshold from either side.
            int other = 1 + ((1 << 18) / order + second * 97) % 4000;
            call.a = cells.value(1, order, complex);
            call.b = cells.value(1, other, (second & 1) != 0 ? !complex : complex);
            break;
        }
        case Function::linsolver:
            call.a = cells.value(order, order, complex);
            call.b = cells.value(order, 1, (second & 1) != 0 ? !complex : complex);
            break;
        case Function::mcross:
            call.a = cells.value(order + 1, order, complex);
            break;
        default:
            call.a = cells.value(order, order, complex);
            break;
    }

    setVectorUnit(unit);
    if (fresh) {
        resetWorkers(workers);
    } else {
        setWorkerCount(workers);
    }
    Matrix shared = evaluate(call);
    setWorkerCount(1);
    Matrix plain = evaluate(call);
    if (!sameBits(shared, plain)) __builtin_trap();
    return 0;
}
