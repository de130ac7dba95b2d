// The user's variables: values stored under names, kept in name order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/matrix.hpp"

namespace rozodiru {

class VariableTable {
  public:
    // Position of the entry with this name, or −1.
    int find(std::string_view name) const;
    // Adds a new entry at its sorted position.
    void insert(std::string_view name, const Matrix& value);
    // Replaces the value at a position found by find.
    void set(int index, const Matrix& value);
    const Matrix& value(int index) const { return entries_[static_cast<std::size_t>(index)].value; }
    // The names in ascending order, position 0 to count() − 1.
    std::string_view name(int index) const {
        return entries_[static_cast<std::size_t>(index)].name;
    }
    int count() const { return static_cast<int>(entries_.size()); }
    // Cells held by all values together, a block of cells that several names share counted
    // once: what they take from memory.
    std::int64_t cells() const { return cells_; }
    // Whether a value other than the one at position `except` holds the cells of v.
    bool holdsCellsOf(const Matrix& v, int except) const;

  private:
    struct Entry {
        std::string name;
        Matrix value;
    };
    // Binary search: the match, or −1 with *position set to where the name belongs.
    int search(std::string_view name, int* position) const;

    std::vector<Entry> entries_;
    std::int64_t cells_ = 0;
};

// Cells the table would hold after storing value under every target, counted as cells()
// counts them: a block that stays with another name, or that the targets share, once.
std::int64_t cellsAfterStoring(const VariableTable& table,
                               std::span<const std::string_view> targets, const Matrix& value);

// Stores a copy of the line's value under every target, the last written first. The copies
// share the value's cells.
void storeTargets(VariableTable& table, std::span<const std::string_view> targets,
                  const Matrix& value);

}  // namespace rozodiru
