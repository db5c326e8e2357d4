#pragma once
// The time-calibration table and range of a test: set for the test's life, the program's own
// put back afterwards (they are process-wide).
#include "MGlobals.h"
#include "VbArray.h"
#include <initializer_list>

class TCalTableScope {
public:
    // nsPerChannel: the table's values from index 1 (none: an empty table); range: TACRangeIndex.
    explicit TCalTableScope(std::initializer_list<float> nsPerChannel = {}, qint16 range = -1)
        : m_oldTable(MGlobals::TCalTable), m_oldRange(MGlobals::TACRangeIndex) {
        MGlobals::TCalTable = nsPerChannel.size() ? VbArray<float>::FromVector(std::vector<float>(nsPerChannel), 1)
                                                  : VbArray<float>();
        if (range >= 0) MGlobals::TACRangeIndex = range;
    }
    ~TCalTableScope() {
        MGlobals::TCalTable = m_oldTable;
        MGlobals::TACRangeIndex = m_oldRange;
    }
    TCalTableScope(const TCalTableScope&) = delete;
    TCalTableScope& operator=(const TCalTableScope&) = delete;

private:
    VbArray<float> m_oldTable;
    qint16 m_oldRange;
};
