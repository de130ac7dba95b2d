// Lookup, insertion and assignment of user variables.
#include "interpreter/variables.hpp"

#include "interpreter/text.hpp"

namespace rozodiru {

int VariableTable::search(std::string_view name, int* position) const {
    auto nameAt = [this](int k) -> std::string_view { return entries_[static_cast<std::size_t>(k)].name; };
    return searchNames(count(), nameAt, name, position);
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
