// Lookup, insertion and assignment of user variables.
#include "interpreter/variables.hpp"

#include <algorithm>

#include "interpreter/text.hpp"

namespace rozodiru {

// Every access by name comes down to this binary search, which works only while entries_ stays in
// compareText order. insert keeps that order, and insert and set keep cells_ equal to the sum of
// the stored cell counts.
int VariableTable::search(std::string_view name, int* position) const {
    auto nameAt = [this](int k) -> std::string_view {
        return entries_[static_cast<std::size_t>(k)].name;
    };
    return searchNames(count(), nameAt, name, position);
}

int VariableTable::find(std::string_view name) const {
    return search(name, nullptr);
}

bool VariableTable::holdsCellsOf(const Matrix& v, int except) const {
    // A scalar keeps its cell in itself: no other value holds it.
    if (v.isScalar()) return false;
    for (int k = 0; k < count(); ++k) {
        if (k != except && entries_[static_cast<std::size_t>(k)].value.sharesCellsWith(v))
            return true;
    }
    return false;
}

void VariableTable::insert(std::string_view name, const Matrix& value) {
    int position = 0;
    search(name, &position);
    if (!holdsCellsOf(value, -1)) cells_ += value.cellCount();
    entries_.insert(entries_.begin() + position, Entry{std::string(name), value});
}

void VariableTable::set(int index, const Matrix& value) {
    Matrix& stored = entries_[static_cast<std::size_t>(index)].value;
    if (!holdsCellsOf(stored, index)) cells_ -= stored.cellCount();
    stored.assign(value);
    if (!holdsCellsOf(stored, index)) cells_ += stored.cellCount();
}

namespace {

// Whether an entry that no target names holds the cells of v.
bool keptByAnotherName(const VariableTable& table, std::span<const std::string_view> targets,
                       const Matrix& v) {
    if (v.isScalar()) return false;
    for (int k = 0; k < table.count(); ++k) {
        if (!table.value(k).sharesCellsWith(v)) continue;
        if (std::find(targets.begin(), targets.end(), table.name(k)) == targets.end()) return true;
    }
    return false;
}

}  // namespace

std::int64_t cellsAfterStoring(const VariableTable& table,
                               std::span<const std::string_view> targets, const Matrix& value) {
    std::int64_t cells = table.cells();
    std::int64_t names = 0;
    for (auto target = targets.begin(); target != targets.end(); ++target) {
        // A name written twice is stored once.
        if (std::find(targets.begin(), target, *target) != target) continue;
        ++names;
        int index = table.find(*target);
        if (index < 0) continue;
        const Matrix& old = table.value(index);
        // What the target gives up is freed when no name keeps it: neither one left alone
        // nor an earlier target, whose loss of the same block was counted already.
        bool counted = false;
        for (auto earlier = targets.begin(); earlier != target && !counted; ++earlier) {
            int other = table.find(*earlier);
            counted = other >= 0 && table.value(other).sharesCellsWith(old);
        }
        if (!counted && !keptByAnotherName(table, targets, old)) cells -= old.cellCount();
    }
    // A scalar is a cell of every name; a larger value's block is held once by them all, and
    // adds nothing when a name left alone holds it already.
    if (value.isScalar()) {
        cells += names;
    } else if (names > 0 && !keptByAnotherName(table, targets, value)) {
        cells += value.cellCount();
    }
    return cells;
}

void storeTargets(VariableTable& table, std::span<const std::string_view> targets,
                  const Matrix& value) {
    for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
        // Looked up afresh each round, since an insert shifts later positions and a repeated name
        // is found the second time.
        int index = table.find(*target);
        if (index >= 0) {
            table.set(index, value);
        } else {
            table.insert(*target, value);
        }
    }
}

}  // namespace rozodiru
