// Scalar sums, products and quotients keep their cell inline and build no containers or
// other temporaries, and copies of any value cost no storage: no allocation through operator
// new at all.
//
// The global allocation functions are replaced for the whole test binary. They count only
// while a test has switched counting on, so every other test allocates as usual; they take
// their storage from malloc and give it back with free, a pairing the sanitizer builds
// accept. (A value of more than one cell takes its cells from calloc; a scalar never does.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include "arithmetic/division.hpp"
#include "matrix/lu.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Each replacement below pairs malloc with free. Where a delete is inlined, the compiler
// sees free reached from a new and cannot tell that both were replaced together; kept out
// of line, they also stay visible as a pair to memory checkers that track new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

[[gnu::noipa]] void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
[[gnu::noipa]] void* operator new[](std::size_t size) {
    return ::operator new(size);
}
[[gnu::noipa]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
[[gnu::noipa]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
[[gnu::noipa]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noipa]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noipa]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noipa]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noipa]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noipa]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace rozodiru {
namespace {

// Allocations made by f while counting.
template <class F>
long allocationsOf(F f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations;
}

TEST(Allocation, ScalarArithmeticStaysOffTheHeap) {
    struct Case {
        std::string_view name;
        Matrix a;
        Matrix b;
    } cases[] = {
        {"real", Matrix(3.0), Matrix(-4.5)},
        {"complex", Matrix(1.0, 2.0), Matrix(-3.0, 0.5)},
        {"real and complex", Matrix(2.0), Matrix(0.0, 1.0)},
        {"complex with a negligible part", Matrix(1.0, 1e-20), Matrix(7.0, 2.0)},
        {"cancelling", Matrix(1.0, 1.0), Matrix(-1.0, -1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix sum;
        Matrix product;
        Matrix quotient;
        long count = allocationsOf([&] {
            sum = add(c.a, c.b);
            product = multiply(c.a, c.b);
            quotient = divide(c.a, c.b);
        });
        EXPECT_EQ(count, 0);
        // The results must be real values, or the loop above tested nothing.
        EXPECT_EQ(sum.errorCode(), ERR_NONE);
        EXPECT_EQ(product.errorCode(), ERR_NONE);
        EXPECT_EQ(quotient.errorCode(), ERR_NONE);
    }
}

// Copies, assignments and the calculator's assign of scalars stay off the heap. Those of a
// larger value take no storage either: they share its block of cells, which the counter
// would not see being copied (it comes from malloc), so the sharing itself is checked.
TEST(Allocation, CopiesOfValuesAllocateNothing) {
    const Matrix scalars[] = {Matrix(3.0), Matrix(1.0, -2.0), makeError(ERR_DOMAIN)};
    for (const Matrix& s : scalars) {
        Matrix copy;
        Matrix assigned(7.0);
        long count = allocationsOf([&] {
            Matrix made = s;
            copy = made;
            assigned.assign(copy);
            made = std::move(copy);
            copy = made;
        });
        EXPECT_EQ(count, 0);
        EXPECT_EQ(copy.re(), s.re());
        EXPECT_EQ(copy.im(), s.im());
    }
    Matrix small(3, 3, true);
    small.setParts(2, 1, 4.0, -1.0);
    Matrix copy;
    Matrix assigned(2, 2, false);
    long count = allocationsOf([&] {
        Matrix made = small;
        copy = made;
        assigned.assign(made);
    });
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(copy.sharesCellsWith(small));
    EXPECT_TRUE(assigned.sharesCellsWith(small));
    EXPECT_EQ(assigned.imAt(2, 1), -1.0);
}

// The counter must see what the library allocates: the decomposition behind det keeps its
// pivot record in a std::vector.
TEST(Allocation, CounterSeesTheLibrarysAllocations) {
    Matrix m(2, 2, false);
    m.setParts(0, 0, 2.0, 0.0);
    m.setParts(1, 1, 3.0, 0.0);
    Matrix d;
    EXPECT_GE(allocationsOf([&] { d = det(m); }), 1);
    EXPECT_EQ(d.re(), 6.0);
}

}  // namespace
}  // namespace rozodiru
