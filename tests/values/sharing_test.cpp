// Copies share one block of cells, and a value about to be written while its block is shared
// copies it first: no change to one value ever shows in another, on one thread, while the
// workers copy, read and release the copies, or while a kernel reads them on the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "analytic/exponential.hpp"
#include "arithmetic/division.hpp"
#include "eigen/eigenvalues.hpp"
#include "matrix/lu.hpp"
#include "runtime/workers.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"
#include "values/matrix.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;
using testing::partBits;
using testing::sameExactBits;

// A value of its own with the cells of m, made cell by cell.
Matrix separateCopy(const Matrix& m) {
    Matrix copy(m.rows(), m.cols(), m.isComplex());
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) copy.setParts(r, c, m.reAt(r, c), m.imAt(r, c));
    }
    copy.setError(m.errorCode());
    return copy;
}

// Random parts among zeros of both signs, cancelling pairs, huge, tiny (denormal), infinite
// and not-a-number ones.
Matrix awkward(int rows, int cols, bool complex, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> plain(-4.0, 4.0);
    auto part = [&]() {
        switch (random() % 10) {
            case 0:
                return 0.0;
            case 1:
                return -0.0;
            case 2:
                return 1e300;
            case 3:
                return 4.9e-324;
            case 4:
                return -std::numeric_limits<double>::infinity();
            case 5:
                return std::numeric_limits<double>::quiet_NaN();
            case 6:
                return 1.0;  // cancels against the −1 of case 7
            case 7:
                return -1.0;
            default:
                return plain(random);
        }
    };
    Matrix m(rows, cols, complex);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) m.setParts(r, c, part(), part());
    }
    return m;
}

// Ordinary parts in [-1, 1) over n, where a series settles.
Matrix tame(int n, bool complex, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> part(-1.0, 1.0);
    Matrix m(n, n, complex);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, part(random) / n, part(random) / n);
    }
    return m;
}

// Every way a value's cells or code change, each on a copy while the block is shared. Only
// the assignment of an error leaves the cells as they were, and may go on sharing them.
struct Write {
    std::string_view name;
    void (*apply)(Matrix&);
    bool realOnly;
    bool keepsCells = false;
};
const Write kWrites[] = {
    {"setParts", [](Matrix& m) { m.setParts(1, 0, 7.0, -7.0); }, false},
    {"setCell", [](Matrix& m) { m.setCell(0, 1, Matrix(3.0)); }, false},
    {"setCell turning it complex", [](Matrix& m) { m.setCell(0, 1, Matrix(0.0, 2.0)); }, false},
    {"makeComplex, then setParts",
     [](Matrix& m) {
         m.makeComplex();
         m.setParts(2, 1, 1.0, 1.0);
     },
     false},
    {"writableRealRow", [](Matrix& m) { m.writableRealRow(2)[1] = 5.0; }, true},
    {"ownCells, then setParts",
     [](Matrix& m) {
         m.ownCells();
         m.setParts(0, 0, -3.0, 3.0);
     },
     false},
    {"assignment", [](Matrix& m) { m = Matrix(2, 2, false); }, false},
    {"assign of an error", [](Matrix& m) { m.assign(makeError(ERR_DIVIDE_BY_ZERO)); }, false, true},
    {"assign of a scalar", [](Matrix& m) { m.assign(Matrix(4.0)); }, false},
};

TEST(SharedCells, AWriteToOneValueNeverShowsInAnother) {
    for (bool complex : {false, true}) {
        for (const Write& write : kWrites) {
            if (write.realOnly && complex) continue;
            SCOPED_TRACE(::testing::Message() << write.name << (complex ? ", complex" : ", real"));
            // The copy written, then the original written while a copy shares it.
            Matrix original = awkward(3, 2, complex, 7);
            const Matrix reference = separateCopy(original);
            Matrix copy = original;
            EXPECT_TRUE(copy.sharesCellsWith(original));
            EXPECT_EQ(original.cellHolders(), 2);
            write.apply(copy);
            EXPECT_TRUE(sameExactBits(original, reference));
            // The write took place, or the case tested nothing.
            EXPECT_FALSE(sameExactBits(copy, reference));
            EXPECT_EQ(copy.sharesCellsWith(original), write.keepsCells);
            EXPECT_EQ(original.cellHolders(), write.keepsCells ? 2 : 1);

            Matrix kept = original;
            write.apply(original);
            EXPECT_TRUE(sameExactBits(kept, reference));
            EXPECT_FALSE(sameExactBits(original, reference));
        }
    }
}

// The holders are counted through copies, assignments (to itself, to a value sharing the same
// block) and moves; the sanitizer builds see any block freed twice or never.
TEST(SharedCells, EveryCopyHoldsTheBlockAndTheLastFreesIt) {
    Matrix a = awkward(4, 4, true, 3);
    const Matrix reference = separateCopy(a);
    {
        Matrix b = a;
        Matrix c;
        c = b;
        EXPECT_EQ(a.cellHolders(), 3);
        c = a;  // already the same block
        c = *&c;
        EXPECT_EQ(a.cellHolders(), 3);
        Matrix d = std::move(c);
        EXPECT_EQ(a.cellHolders(), 3);
        EXPECT_TRUE(c.isScalar());
        b = Matrix(1.0);
        EXPECT_EQ(a.cellHolders(), 2);
        EXPECT_TRUE(d.sharesCellsWith(a));
    }
    EXPECT_EQ(a.cellHolders(), 1);
    EXPECT_TRUE(sameExactBits(a, reference));

    // A scalar keeps its cell in itself.
    Matrix s(2.0, 3.0);
    Matrix t = s;
    t.setParts(0, 0, 5.0, 0.0);
    EXPECT_EQ(s.re(), 2.0);
    EXPECT_FALSE(t.sharesCellsWith(s));
    EXPECT_EQ(s.cellHolders(), 1);
}

// Many threads copy one value at once, read it, write their own copies (each then copies the
// block) and hand copies back to the calling thread, which lets them go: the count and the
// cells stay right at every worker count. Under ThreadSanitizer any race fails.
TEST(SharedCells, WorkersCopyReadAndWriteOneValueAtOnce) {
    testing::SettingsRestored restore;
    const Matrix shared = awkward(32, 8, false, 5);
    const Matrix reference = separateCopy(shared);
    constexpr int kTasks = 64;
    for (int workers : testing::kWorkerCounts) {
        setWorkerCount(workers);
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        std::vector<Matrix> kept(kTasks);
        std::vector<int> wrong(kTasks, 0);
        runTasks(kTasks, [&](std::int64_t t) {
            auto task = static_cast<std::size_t>(t);
            int row = static_cast<int>(t % shared.rows());
            Matrix copy = shared;
            Matrix again;
            again = copy;
            if (t % 2 == 1) copy.setParts(row, 0, static_cast<double>(t), 0.0);
            for (int c = 0; c < shared.cols(); ++c) {
                bool written = t % 2 == 1 && c == 0;
                double want = written ? static_cast<double>(t) : reference.reAt(row, c);
                if (partBits(copy.reAt(row, c)) != partBits(want)) ++wrong[task];
                if (partBits(again.reAt(row, c)) != partBits(reference.reAt(row, c))) ++wrong[task];
            }
            kept[task] = t % 3 == 0 ? copy : again;
        });
        for (int w : wrong) EXPECT_EQ(w, 0);
        EXPECT_TRUE(sameExactBits(shared, reference));
        std::int64_t holding = 0;
        for (const Matrix& k : kept) holding += k.sharesCellsWith(shared) ? 1 : 0;
        EXPECT_EQ(shared.cellHolders(), 1 + holding);
        kept.clear();
        EXPECT_EQ(shared.cellHolders(), 1);
    }
}

// The kernels that share their work among the workers read a value whose block another value
// shares (two operands of one block, even) as they read a value of its own, to the bit; and
// the one that works on a copy in place leaves the value it copied as it was.
TEST(SharedCells, KernelsOnTheWorkersReadSharedValuesAsTheirOwn) {
    const Matrix a = awkward(80, 80, false, 11);
    const Matrix t = tame(80, false, 13);
    const Matrix c = tame(24, true, 17);
    const Matrix aAlone = separateCopy(a);
    const Matrix tAlone = separateCopy(t);
    const Matrix cAlone = separateCopy(c);
    testing::underEveryConfiguration(
        [&] {
            Matrix b = a;
            Matrix u = t;
            Matrix d = c;
            expectSameBits(multiply(a, b), multiply(aAlone, separateCopy(a)));
            expectSameBits(det(b), det(aAlone));
            expectSameBits(exp(u), exp(tAlone));
            expectSameBits(eigenval(d), eigenval(cAlone));
            EXPECT_TRUE(sameExactBits(a, aAlone));
            EXPECT_TRUE(sameExactBits(t, tAlone));
            EXPECT_TRUE(sameExactBits(c, cAlone));
        },
        false);
}

}  // namespace
}  // namespace rozodiru
