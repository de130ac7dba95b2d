// Lookup, insertion and assignment of user variables.
#include "interpreter/variables.hpp"

#include "interpreter/text.hpp"

namespace rozodiru {

int VariableTable::search(std::string_view name, int* position) const {
    int lo = 0;
    int hi = count() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int order = compareText(name, entries_[static_cast<std::size_t>(mid)].name);
        if (order < 0) {
            hi = mid - 1;
        } else if (order > 0) {
            lo = mid + 1;
        } else {
            if (position != nullptr) *position = mid;
            return mid;
        }
    }
    if (position != nullptr) *position = lo;
    return -1;
}

int VariableTable::find(std::string_view name) const { return search(name, nullptr); }

void VariableTable::insert(std::string_view name, const Matrix& value) {
    int position = 0;
    search(name, &position);
    entries_.insert(entries_.begin() + position, Entry{std::string(name), value});
}

void VariableTable::set(int index, const Matrix& value) {
    entries_[static_cast<std::size_t>(index)].value.assign(value);
}

void storeTargets(VariableTable& table, const std::vector<std::string>& targets,
                  const Matrix& value) {
    for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
        int index = table.find(*target);
        if (index >= 0) {
            table.set(index, value);
        } else {
            table.insert(*target, value);
        }
    }
}

}  // namespace rozodiru
