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

// The name must not be in the table yet: a match is not detected here and would leave two entries.
void VariableTable::insert(std::string_view name, const Matrix& value) {
    int position = 0;
    search(name, &position);
    entries_.insert(entries_.begin() + position, Entry{std::string(name), value});
    cells_ += value.cellCount();
}

void VariableTable::set(int index, const Matrix& value) {
    Matrix& stored = entries_[static_cast<std::size_t>(index)].value;
    // The old count has to come off before assign replaces the value it is read from.
    cells_ -= stored.cellCount();
    stored.assign(value);
    cells_ += stored.cellCount();
}

std::int64_t cellsAfterStoring(const VariableTable& table,
                               std::span<const std::string_view> targets, const Matrix& value) {
    std::int64_t cells = table.cells();
    // Targets a, b, a with a 3-cell value, both names new, add 6 cells, not 9.
    for (auto target = targets.begin(); target != targets.end(); ++target) {
        // A name written twice is stored once.
        if (std::find(targets.begin(), target, *target) != target) continue;
        int index = table.find(*target);
        if (index >= 0) cells -= table.value(index).cellCount();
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
