// The worker counts and vector units a kernel test runs under, and the restoring of the
// settings it found.
#pragma once

#include <gtest/gtest.h>

#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"

namespace rozodiru::testing {

// One, a few, and more workers than some kernels have pieces of work.
inline constexpr int kWorkerCounts[] = {1, 2, 3, 7};

// The worker count and the vector unit as the test found them, put back when it ends.
class SettingsRestored {
  public:
    SettingsRestored() = default;
    ~SettingsRestored() {
        setWorkerCount(workers_);
        setVectorUnit(unit_);
    }
    SettingsRestored(const SettingsRestored&) = delete;
    SettingsRestored& operator=(const SettingsRestored&) = delete;

  private:
    int workers_ = workerCount();
    VectorUnit unit_ = vectorUnit();
};

// Runs check under every vector unit the machine has and every count of kWorkerCounts. With
// `everyPair` clear, each unit runs on 7 workers and each worker count on the widest unit,
// for inputs whose reference takes long.
template <class Check>
void underEveryConfiguration(Check check, bool everyPair = true) {
    SettingsRestored restore;
    VectorUnit widest = supportedVectorUnits().back();
    for (VectorUnit unit : supportedVectorUnits()) {
        ASSERT_TRUE(setVectorUnit(unit));
        for (int workers : kWorkerCounts) {
            if (!everyPair && workers != 7 && unit != widest) continue;
            setWorkerCount(workers);
            SCOPED_TRACE(::testing::Message()
                         << vectorUnitName(unit) << ", " << workers << " workers");
            check();
        }
    }
}

}  // namespace rozodiru::testing
