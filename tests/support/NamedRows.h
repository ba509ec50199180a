#pragma once
// gtest shows a table row by its name rather than by a dump of its bytes; a test's namespace
// takes this in with `using testsupport::PrintTo;`, where argument lookup finds it.

#include <ostream>

namespace testsupport {

template <typename Row>
requires requires(std::ostream& os, const Row& row)
{
    os << row.name;
}
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

} // namespace testsupport
